#include "core/cleanup/dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "core/text/path_text.h"
#include "tests/support/files.h"
#include "tests/support/store_faults.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

TEST(Dictionary, ApplyReplacesHeardForms) {
  const std::vector<Entry> entries = {
      {"Sprelo", {"sprelo"}},
      {"New York", {"new york", "e-mail"}},
      {"NYC", {"new"}},  // stored after "New York", so never wins where both match
      {"Anna-Lena", {"anna lena"}},
  };
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"trailing punctuation kept", "try sprelo, now", "try Sprelo, now"},
      {"case and marks of the heard word", "SPRELO!?", "Sprelo!?"},
      {"two words", "from New York. Then", "from New York. Then"},
      {"two words, lower case", "in new york, again", "in New York, again"},
      {"inner punctuation matches by letters", "spr-elo", "Sprelo"},
      {"opening bracket lost, closing kept", "(sprelo)", "Sprelo)"},
      {"first entry wins over a shorter later one", "new york new", "New York NYC"},
      {"canonical form as stored", "anna lena said", "Anna-Lena said"},
      {"a hyphenated heard form never matches", "e-mail email e mail", "e-mail email e mail"},
      {"double blanks kept", "a  sprelo   b", "a  Sprelo   b"},
      {"a form longer than the rest of the text", "new", "NYC"},
      {"no match", "nothing here", "nothing here"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_dictionary(entries, c.text), c.expected) << c.what;

  EXPECT_EQ(apply_dictionary({}, "sprelo"), "sprelo");
  EXPECT_EQ(apply_dictionary(entries, ""), "");
}

TEST(Dictionary, VocabularyStopsAtTheFirstTermThatWouldPass180Characters) {
  const std::string hundred(100, 'a');
  const std::string ninety(90, 'b');
  EXPECT_EQ(dictionary_vocabulary({{{hundred, {}}, {ninety, {}}, {"c", {}}}}), hundred + ".");

  // 180 characters with the period fit exactly, counted in characters rather than bytes.
  const std::string urdu_word = "\u0627\u0631\u062F\u0648";  // four characters, eight bytes
  std::string long_term;
  for (int i = 0; i < 43; ++i) long_term += urdu_word;  // 172 characters
  EXPECT_EQ(dictionary_vocabulary({{{long_term, {}}, {"abcde", {}}}}), long_term + ", abcde.");
  EXPECT_EQ(dictionary_vocabulary({{{long_term, {}}, {"abcdef", {}}, {"x", {}}}}), long_term + ".");

  // Terms without letters or digits, or with control characters, are skipped, not stops.
  const Dictionary mixed = {{{"  C++  ", {}}, {"--", {}}, {"tab\there", {}}, {"", {}}, {"gRPC", {}}}};
  EXPECT_EQ(dictionary_vocabulary(mixed), "C++, gRPC.");
  EXPECT_EQ(dictionary_terms(mixed), (std::vector<std::string>{"  C++  ", "--", "tab\there", "", "gRPC"}));

  EXPECT_EQ(dictionary_vocabulary({{{"...", {}}}}), std::nullopt);
  EXPECT_EQ(dictionary_vocabulary({}), std::nullopt);
}

TEST(Dictionary, OnlyEntriesOtherThanTheSeedCountAsUserAdded) {
  EXPECT_FALSE(has_user_added_entries(seed_dictionary()));
  EXPECT_FALSE(has_user_added_entries({{{" SPRELO ", {}}}}));
  EXPECT_FALSE(has_user_added_entries({}));
  EXPECT_TRUE(has_user_added_entries({{{"Sprelo", {}}, {"Kubernetes", {}}}}));

  const auto seed = seed_dictionary();
  ASSERT_EQ(seed.entries.size(), 1u);
  EXPECT_EQ(seed.entries[0].canonical, "Sprelo");
  ASSERT_EQ(seed.entries[0].heard.size(), 5u);
  EXPECT_EQ(seed.entries[0].heard[0], "sprelo");
}

TEST(Dictionary, NormalizeTrimsAndLowerCasesBeforeASave) {
  const std::vector<Entry> entries = {
      {"  Kubernetes\t", {" Cube Netties ", "   ", "KUBERNETIS", "cube netties"}},
      {" \u00A0 ", {"lost"}},
      {"\u00C9cole", {}},
  };
  EXPECT_EQ(normalize_dictionary_entries(entries),
            (std::vector<Entry>{{"Kubernetes", {"cube netties", "kubernetis", "cube netties"}}, {"\u00C9cole", {}}}));
}

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(DictionaryStore, FirstLoadWritesTheSeedAndLaterLoadsReadIt) {
  testing::TempDir dir;
  const auto data_dir = dir.path() / "new" / "Sprelo";
  auto first = load_dictionary(data_dir);
  ASSERT_TRUE(first.has_value()) << fmt_engine_error(first.error());
  EXPECT_TRUE(first->seeded);
  EXPECT_EQ(first->dictionary, seed_dictionary());
  EXPECT_EQ(read_text(data_dir / "dictionary.json"),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"canonical\": \"Sprelo\",\n"
            "      \"heard\": [\n"
            "        \"sprelo\",\n"
            "        \"spreelo\",\n"
            "        \"sprello\",\n"
            "        \"sprailo\",\n"
            "        \"spray low\"\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");

  auto second = load_dictionary(data_dir);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->seeded);
  EXPECT_EQ(second->dictionary, seed_dictionary());
}

TEST(DictionaryStore, WrittenListsLoadBackExactly) {
  testing::TempDir dir;
  const Dictionary list = {{{"  Zo\u00EB \"Q\"\nline", {}}, {"\u0627\u0631\u062F\u0648", {"urdu", "  x  "}}}};
  ASSERT_TRUE(write_dictionary(dir.path(), list).has_value());
  auto loaded = load_dictionary(dir.path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->seeded);
  EXPECT_EQ(loaded->dictionary, list);  // loading neither trims nor filters
  EXPECT_TRUE(read_text(dir.path() / "dictionary.json").contains("\"heard\": []"));
}

TEST(DictionaryStore, ParsesStrictly) {
  const struct {
    std::string json;
    std::expected<Dictionary, std::string> expected;
  } cases[] = {
      {"{}", Dictionary{}},
      {" {\"entries\": [{\"canonical\": \"A\", \"note\": 1}], \"version\": 2}\n ", Dictionary{{{"A", {}}}}},
      {"[[{\"canonical\": \"A\", \"heard\": [\"a\"]}]]", Dictionary{{{"A", {"a"}}}}},
      {"[]", std::unexpected("invalid length 0, expected struct Dictionary with 1 element at line 1 column 1")},
      {"{\"entries\": [{\"canonical\": \"A\", \"canonical\": \"B\"}]}",
       std::unexpected("duplicate field `canonical` at line 1 column 33")},
      {"{\"entries\": [{\"heard\": []}]}", std::unexpected("missing field `canonical` at line 1 column 14")},
      {"{\"entries\": [{\"canonical\": 5}]}",
       std::unexpected("invalid type: integer `5`, expected a string at line 1 column 28")},
      {"{\"entries\": [{\"canonical\": \"A\", \"heard\": null}]}",
       std::unexpected("invalid type: null, expected a sequence at line 1 column 42")},
      {"{\"entries\": {}}", std::unexpected("invalid type: map, expected a sequence at line 1 column 13")},
      {"\"text\"", std::unexpected("invalid type: string \"text\", expected struct Dictionary at line 1 column 1")},
      {"{} {}", std::unexpected("trailing characters at line 1 column 4")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dictionary(c.json), c.expected) << c.json;
}

TEST(DictionaryStore, AnUnparsableFileIsLeftAsItWasAndKeptAsABadCopy) {
  testing::TempDir dir;
  const auto path = dir.path() / "dictionary.json";
  const std::string damaged = "{\"entries\": []} trailing";
  testing::write_file_bytes(path, damaged);
  auto loaded = load_dictionary(dir.path());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            EngineError::settings("parse " + path_text(path) + ": trailing characters at line 1 column 17"));
  EXPECT_EQ(read_text(path), damaged);
  EXPECT_EQ(read_text(dir.path() / "dictionary.json.bad"), damaged);
}

TEST(DictionaryStore, FailuresOtherThanAMissingFileNeverWrite) {
  testing::TempDir dir;
  // A folder in place of the file cannot be read: that is no reason to write the seed over it.
  const auto path = dir.path() / "dictionary.json";
  std::filesystem::create_directory(path);
  auto loaded = load_dictionary(dir.path());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), EngineError::settings("read " + path_text(path) + ": " + testing::FOLDER_IN_PLACE_OF_FILE));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  EXPECT_EQ(write_dictionary(dir.path(), seed_dictionary()).error(),
            EngineError::settings("write " + path_text(path) + ": " + testing::FOLDER_IN_PLACE_OF_FILE));

  const auto blocked = dir.path() / "file";
  testing::write_file_bytes(blocked, "x");
  EXPECT_EQ(write_dictionary(blocked / "data", seed_dictionary()).error(),
            EngineError::settings("create " + path_text(blocked / "data") + ": Not a directory"));
#ifdef _WIN32
  // Windows finds nothing behind a file that stands in for a folder: the file
  // counts as missing, and making its folder fails.
  EXPECT_EQ(load_dictionary(blocked / "data").error(),
            EngineError::settings("create " + path_text(blocked / "data") + ": Not a directory"));
#else
  EXPECT_EQ(load_dictionary(blocked / "data").error(),
            EngineError::settings("read " + path_text(blocked / "data" / "dictionary.json") + ": Not a directory"));
#endif

  EXPECT_TRUE(write_dictionary(dir.path() / "other", {{{"bad \xFF text", {}}}}).error().text().starts_with("serialize: "));
}

TEST(DictionaryStore, AWriteLeavesAFileItCannotTakeInAsItIs) {
  for (const testing::StoreFault fault : testing::STORE_FAULTS) {
    testing::FaultyStoreFolder folder(fault, "dictionary.json");
    if (folder.skip_reason()) GTEST_SKIP() << *folder.skip_reason();
    const std::string path = path_text(folder.folder() / "dictionary.json");
    EXPECT_EQ(write_dictionary(folder.folder(), seed_dictionary()),
              std::unexpected(EngineError::settings(std::format("write {}: {}", path, folder.error()))));
    EXPECT_TRUE(folder.left_as_it_was()) << folder.error();
  }
}

}  // namespace
}  // namespace sprelo
