#pragma once
// The user's custom words: each canonical spelling with the forms the speech
// model mishears it as. Heard forms in a transcript are replaced by their
// canonical form (first entry in stored order wins), and the canonical forms
// bias the speech model and the language-model clean-up towards them.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/outcomes.h"
#include "core/store/written_record.h"

namespace sprelo {

class JsonValue;

// The store's file name in the data directory.
inline constexpr std::string_view DICTIONARY_FILE_NAME = "dictionary.json";

// One custom word: the written form to produce and its misheard forms, each
// one or more words separated by single blanks.
struct Entry {
  std::string canonical;
  std::vector<std::string> heard;

  bool operator==(const Entry&) const = default;
};

// The whole list, in the user's order.
struct Dictionary {
  std::vector<Entry> entries;

  bool operator==(const Dictionary&) const = default;
};

// A loaded list, and whether this load created the file with the seed.
struct LoadedDictionary {
  Dictionary dictionary;
  bool seeded = false;
};

// Reads "dictionary.json" from the data directory, exactly as stored. Only a
// file that does not exist is created with the seed; any other failure gives
// "read {path}: {reason}" and a file that is not a valid list gives
// "parse {path}: {reason}" (kept as a ".bad" copy too); the user's file is
// never touched. Errors are of kind Settings. Every write of the file in this
// process, the seed's too, holds one lock, and so does this load.
std::expected<LoadedDictionary, EngineError> load_dictionary(const std::filesystem::path& data_dir);

// Replaces "dictionary.json" in one step, creating the data directory first:
// "create {dir}: {reason}", "serialize: {reason}" or "write {path}: {reason}".
// A file there that cannot be read, or is not a valid list and cannot be kept
// as its ".bad" copy, is left as it is: "write {path}: {reason}" with the
// reason of that read or copy. A list written is handed over as the newest
// one, under the writers' lock.
std::expected<void, EngineError> write_dictionary(const std::filesystem::path& data_dir, const Dictionary& dictionary);

// The list with the writes of "dictionary.json" in this process that it
// reflects.
using CountedDictionary = CountedRecord<Dictionary>;

// The list a reader that holds the list of `seen` writes runs under next:
// the list written since, exactly as it was written, without a read of the
// file; when none was written since, the file loaded as load_dictionary
// does (its errors). Under the writers' lock, so the count is that of the
// list given.
std::expected<CountedDictionary, EngineError> newest_dictionary(const std::filesystem::path& data_dir,
                                                                WriteCount seen);

// The writes of "dictionary.json" in this process so far: a load that
// follows gives a list at least as new as these writes.
WriteCount dictionary_writes();

// The list from its JSON form: an object with "entries" (missing: empty), or an
// array holding only the entries list. A key given twice in one object, an
// entry without "canonical" or anything but whitespace after the value fails
// with the reason; other keys are skipped.
std::expected<Dictionary, std::string> parse_dictionary(std::string_view json);

// The same from a value already parsed, such as a command's argument.
std::expected<Dictionary, std::string> read_dictionary_value(const JsonValue& value);

// The JSON form as stored: two-space indentation, keys "entries", then
// "canonical" and "heard", no newline at the end; or the encoder's reason.
std::expected<std::string, std::string> encode_dictionary(const Dictionary& dictionary);

// The list a new data directory starts with: the program's own name and four
// ways of mishearing it.
Dictionary seed_dictionary();

// The entries as a save stores them: canonical forms trimmed (an entry whose
// canonical form is blank is dropped), heard forms trimmed and lower-cased
// with blank ones dropped; order and duplicates stay.
std::vector<Entry> normalize_dictionary_entries(std::span<const Entry> entries);

// The text with every heard form replaced by its entry's canonical form. The
// text is split at single blanks (double blanks survive); a heard form matches
// the folded forms of as many words as it holds, and the canonical form takes
// over the trailing punctuation of the last matched word.
std::string apply_dictionary(std::span<const Entry> entries, std::string_view text);

// The speech model's initial prompt: the trimmed canonical forms joined with
// ", " and ended with ".", at most 180 characters (later terms that would not
// fit are left out); none when no term qualifies.
std::optional<std::string> dictionary_vocabulary(const Dictionary& dictionary);

// True when some entry is other than the seed's own name.
bool has_user_added_entries(const Dictionary& dictionary);

// The canonical forms of all entries, unchanged and in order.
std::vector<std::string> dictionary_terms(const Dictionary& dictionary);

}  // namespace sprelo
