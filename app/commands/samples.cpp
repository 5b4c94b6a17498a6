/*
 * Holds the two embedded sample clips and serves them to the sample card, either as a base64 WAV
 * data URL or decoded by a speech model found on this machine. decode_sample_clip reads the
 * settings afresh, asks sample_model_candidates for an ordered, duplicate-free list of catalog
 * model files, and tries them in turn. The first file that loads decides the result, and only load
 * failures move on to the next candidate. The decoded text goes through the rules pass and is
 * scored word by word against the clip's known text.
 */
#include "app/commands/samples.h"

#include <algorithm>
#include <array>

#include "core/cleanup/rules.h"
#include "core/cleanup/wer.h"
#include "core/engine/thread_count.h"
#include "core/models/catalog.h"
#include "core/models/resolution.h"
#include "core/os/os.h"
#include "core/speech/audio.h"
#include "core/speech/stt.h"
#include "core/speech/wav.h"
#include "core/store/settings_file.h"
#include "core/text/languages.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// The clips and their texts as checked in under assets/samples (see its README).
constexpr unsigned char UR_WAV[] = {
#embed "../../assets/samples/ur.wav"
};
constexpr unsigned char UR_SAID[] = {
#embed "../../assets/samples/ur.txt"
};
constexpr unsigned char AR_WAV[] = {
#embed "../../assets/samples/ar.wav"
};
constexpr unsigned char AR_SAID[] = {
#embed "../../assets/samples/ar.txt"
};

// Views the embedded bytes as text without copying; the view lives as long as the static array,
// and no terminating NUL is added.
std::string_view text_of(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// This order is the order of sample_clips(). Each code must be accepted by language_from_code,
// because decode_sample_clip dereferences its result directly.
const std::array<SampleClip, 2> CLIPS{{
    {"ur", text_of(UR_SAID), UR_WAV},
    {"ar", text_of(AR_SAID), AR_WAV},
}};

// Standard base64 (RFC 4648) with "=" padding.
std::string base64(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every three bytes become four characters, and a partial group is padded to a full four. For
  // example, 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes into a 24-bit word; each 6-bit slice, from the top down, indexes the
    // alphabet.
    const std::uint32_t word = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += ALPHABET[(word >> shift) & 63];
  }
  // One or two bytes are left over. One byte gives two characters plus "==", and two bytes give
  // three characters plus "=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t word = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += ALPHABET[(word >> 18) & 63];
    out += ALPHABET[(word >> 12) & 63];
    out += rest == 2 ? ALPHABET[(word >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string no_sample(std::string_view code) { return "no sample for " + std::string(code); }

void add_candidate(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& path) {
  // Only catalog model files are kept, and each path only once, so a model reached by several
  // routes is tried a single time.
  if (is_catalog_model_file(path) && std::ranges::find(candidates, path) == candidates.end()) {
    candidates.push_back(path);
  }
}

// The processors this process may run on, as the runtime counts them: the
// system's whole count would overrun a process held to fewer.
int decode_threads() { return static_cast<int>(stt_thread_count(std::nullopt, available_logical_processors())); }

}  // namespace

std::span<const SampleClip> sample_clips() { return CLIPS; }

const SampleClip* sample_for_code(std::string_view code) {
  // Exact, case-sensitive match on the code; "UR" finds nothing.
  const auto found = std::ranges::find(CLIPS, code, &SampleClip::code);
  return found == CLIPS.end() ? nullptr : &*found;
}

std::expected<std::string, std::string> sample_clip_wav(std::string_view code) {
  const SampleClip* clip = sample_for_code(code);
  if (clip == nullptr) return std::unexpected(no_sample(code));
  // For example, "ur" gives the data URL of its WAV, while "xx" fails with "no sample for xx".
  return "data:audio/wav;base64," + base64(clip->wav);
}

std::vector<std::filesystem::path> sample_model_candidates(const ModelEnvironment& environment,
                                                           const Settings& settings) {
  const MachineProfile profile = environment.profile(settings);
  std::vector<std::filesystem::path> candidates;
  // The model that the settings resolve to, including a pinned file, comes first when it is
  // installed.
  if (auto pinned = find_installed_model(settings, environment.data_dir, profile, true)) {
    add_candidate(candidates, *pinned);
  }
  // A copy with the model choice cleared yields what Auto would pick; if that is the pinned file
  // again, add_candidate skips it.
  Settings on_auto = settings;
  on_auto.model.reset();
  if (auto automatic = find_installed_model(on_auto, environment.data_dir, profile, true)) {
    add_candidate(candidates, *automatic);
  }
  // Then every file of the Auto ladder that is present in the models folder, in ladder order.
  for (const auto& path : collect_model_paths(models_dir(environment.data_dir), auto_model_candidates(profile, true))) {
    add_candidate(candidates, path);
  }
  // The shipped folder is optional; only its best installed model is added, and it always comes
  // last.
  if (environment.shipped_models_dir) {
    if (const CatalogEntry* shipped = best_installed_model(*environment.shipped_models_dir, true)) {
      add_candidate(candidates, *environment.shipped_models_dir / shipped->file);
    }
  }
  return candidates;
}

std::expected<SampleDecodeResult, std::string> decode_sample_clip(const ModelEnvironment& environment,
                                                                  std::string_view code) {
  const SampleClip* clip = sample_for_code(code);
  if (clip == nullptr) return std::unexpected(no_sample(code));
  const auto loaded = load_settings(environment.data_dir);
  // An unreadable settings file does not stop the decode; default settings are used instead.
  const Settings settings = loaded ? loaded->settings : Settings{};
  const std::vector<std::filesystem::path> candidates = sample_model_candidates(environment, settings);
  // Fails before the audio is read when no candidate exists.
  if (candidates.empty()) return std::unexpected(std::string(NO_SAMPLE_MODEL));

  const auto audio = read_wav(clip->wav);
  if (!audio) return std::unexpected(audio.error());
  const Language language = *language_from_code(clip->code);
  // Only the three rule switches reach the cleanup; the custom-word list passed to apply_rules
  // below is empty.
  const RulesFlags flags{.remove_fillers = settings.cleanup.remove_fillers,
                         .spoken_punctuation = settings.cleanup.spoken_punctuation,
                         .format_times = settings.cleanup.format_times};

  // Holds the latest load failure; it is returned only when every candidate fails to load.
  std::string last_failure;
  for (const auto& path : candidates) {
    auto model = load_whisper_model(path);
    if (!model) {
      last_failure = fmt_engine_error(model.error());
      continue;
    }
    // Resampled only once a model has loaded, and the loop returns right after, so this runs at
    // most once.
    const std::vector<float> samples = resample_to_16k(audio->samples, audio->channels, audio->sample_rate);
    const auto text = transcribe_text(std::move(*model), samples, decode_threads(), language, std::nullopt);
    // A transcription failure ends the search at once; later candidates are not tried.
    if (!text) return std::unexpected(fmt_engine_error(text.error()));
    std::string cleaned(trim_white_space(apply_rules(*text, {}, flags)));
    // Scored against the clip's spoken text with the same word counts the self-test uses.
    const SelfTestWordCounts counts = self_test_word_counts(clip->said, cleaned);
    return SampleDecodeResult{std::move(cleaned), counts.correct, counts.total};
  }
  return std::unexpected(last_failure);
}

}  // namespace sprelo
