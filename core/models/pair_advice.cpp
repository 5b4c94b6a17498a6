/*
 * Works out what the settings window tells the user about a language pair. advise_pair decides
 * whether the pair needs a multilingual model and asks would_load which file on disk would serve
 * it. decide_fix combines that with the model the engine is running. The message and button then
 * come from translated templates that share one placeholder list. get_pair_advice loads the saved
 * settings and may swap in a tried-out pair first.
 */
#include "core/models/pair_advice.h"

#include <filesystem>
#include <format>

#include "core/i18n/language_names.h"
#include "core/i18n/strings.h"
#include "core/models/catalog.h"
#include "core/models/list.h"
#include "core/models/resolution.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

// The English-only base model: the one a multilingual pair must look past.
constexpr std::string_view ENGLISH_BASE_FILE = "ggml-base.en.bin";

// Where the pair stands on disk: the file that would load for it.
struct WouldLoad {
  std::optional<std::string> file;          // its file name; none when nothing serves the pair
  std::optional<std::string> select_first;  // the id to pin when the English-only pin was looked past
};

WouldLoad would_load(const Settings& settings, const ModelEnvironment& environment, const MachineProfile& profile,
                     bool multilingual) {
  Settings copy = settings;
  // A multilingual pair looks past a pin to the English-only base file by searching a copy with
  // the pin removed; the caller's settings are left as they are.
  const bool unpinned = multilingual && copy.model == ENGLISH_BASE_FILE;
  if (unpinned) copy.model.reset();

  std::optional<std::filesystem::path> path = find_installed_model(copy, environment.data_dir, profile, multilingual);
  // The folder shipped beside the executable is tried only when the data folder yields nothing.
  if (!path && environment.shipped_models_dir) {
    if (const CatalogEntry* shipped = best_installed_model(*environment.shipped_models_dir, multilingual)) {
      path = *environment.shipped_models_dir / std::filesystem::path(shipped->file);
    }
  }
  WouldLoad result;
  if (!path) return result;
  std::string name = lossy_path_text(path->filename());
  // The English-only base file never counts as serving a multilingual pair, even when it is the
  // only file found.
  if (multilingual && name == ENGLISH_BASE_FILE) return result;
  // select_first is set only when the pin was removed and the found file name has a catalog entry.
  if (unpinned) {
    for (const CatalogEntry& entry : MODEL_CATALOG) {
      if (entry.file != name) continue;
      result.select_first = std::string(entry.id);
      break;
    }
  }
  result.file = std::move(name);
  return result;
}

// For a multilingual pair: with nothing running, the result is Fine if a file serves the pair,
// else Download. A multilingual running model is Fine. An English-only running model gives Restart
// if a serving file is on disk, else Download. An English-only pair needs Download only when
// nothing runs and nothing serves.
PairFix decide_fix(bool multilingual, const std::optional<RunningModel>& running, bool serves) {
  if (multilingual) {
    if (!running) return serves ? PairFix::Fine : PairFix::Download;
    if (running->multilingual) return PairFix::Fine;
    return serves ? PairFix::Restart : PairFix::Download;
  }
  return !running && !serves ? PairFix::Download : PairFix::Fine;
}

}  // namespace

std::string_view pair_fix_word(PairFix fix) {
  switch (fix) {
    case PairFix::Fine:
      return "fine";
    case PairFix::Restart:
      return "restart";
    case PairFix::Download:
      return "download";
  }
  return "fine";
}

std::string download_size_text(std::uint64_t bytes) {
  // Below 10^9 bytes the size is rounded to whole megabytes: 466,200,000 gives (466,200,000 +
  // 500,000) / 1,000,000 = 466 MB. From 10^9 up it shows two decimals of gigabytes: 1,500,000,000
  // gives 1.50 GB.
  if (bytes < 1'000'000'000) return std::format("{} MB", (bytes + 500'000) / 1'000'000);
  return std::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
}

std::expected<PairAdvice, std::string> advise_pair(const Settings& settings, const ModelEnvironment& environment) {
  PairAdvice advice;
  advice.languages.push_back(settings.primary_language);
  if (settings.secondary_language) advice.languages.push_back(*settings.secondary_language);

  std::vector<std::string> other_names;
  for (Language language : advice.languages) {
    // Only non-English languages are named, and their presence alone makes the pair multilingual.
    // English alone leaves the list empty.
    if (language != Language::English) other_names.push_back(language_display_name(language));
  }
  const bool multilingual = !other_names.empty();
  const MachineProfile profile = environment.profile(settings);

  WouldLoad serving = would_load(settings, environment, profile, multilingual);
  const std::optional<RunningModel>& running = environment.running;
  advice.fix = decide_fix(multilingual, running, serving.file.has_value());

  std::expected<Recommendation, std::string> recommended =
      recommend_for_display(profile, multilingual, models_dir(environment.data_dir));
  // A failing recommendation ends the whole advice with its error text.
  if (!recommended) return std::unexpected(std::move(recommended.error()));
  advice.recommended = std::move(*recommended);

  const std::optional<std::string> running_file = running ? running->file_name : std::nullopt;
  // One value list serves every template. The value_or texts fill loaded and serving when nothing
  // runs or nothing serves, and "model" is added only when a model is running.
  Placeholders values = {
      {"langs", join_list(other_names)},
      {"machine", translate("machine.pc", "PC")},
      {"rec_file", advice.recommended.file},
      {"size", download_size_text(advice.recommended.bytes)},
      {"loaded", running_file.value_or(translate("pair.an_english_model", "an English-only model"))},
      {"serving", serving.file.value_or(translate("pair.a_multilingual_model", "A multilingual model"))},
  };
  if (running_file) values.push_back({"model", *running_file});

  // Fine leaves message, action and select_first empty; only Restart passes select_first on.
  switch (advice.fix) {
    case PairFix::Fine:
      break;
    case PairFix::Restart:
      advice.message = translate_with("pair.restart",
                                      "Sprelo is still using {loaded}, which is English-only, so the hotkey refuses "
                                      "{langs} for now. {serving} is on this PC and serves {langs}. Restart Sprelo "
                                      "to start using it.",
                                      values);
      advice.action = translate("pair.restart_button", "Restart Sprelo now");
      advice.select_first = serving.select_first;
      break;
    case PairFix::Download:
      // Download splits three ways. A running model here is English-only, since a multilingual one
      // gives Fine. The cases are a multilingual pair with that model loaded, a multilingual pair
      // with nothing running, and an English-only pair.
      if (multilingual && running_file) {
        advice.message = translate_with(
            "pair.download_english_only",
            "{model} is English-only, so it cannot type {langs}. Until a multilingual model is on this {machine}, "
            "the hotkey refuses {langs} and English keeps working. Download {rec_file} below. When it finishes, a "
            "Restart button appears here, and restarting switches Sprelo to it.",
            values);
      } else if (multilingual) {
        // translate_count picks the singular or plural template from the number of non-English
        // languages in the pair.
        advice.message = translate_count(
            "pair.download_multilingual", other_names.size(),
            "{langs} needs a multilingual model, and none is on this {machine} yet. Download {rec_file} below. When "
            "it finishes, Sprelo starts using it.",
            "{langs} need a multilingual model, and none is on this {machine} yet. Download {rec_file} below. When "
            "it finishes, Sprelo starts using it.",
            values);
      } else {
        advice.message = translate_with("pair.download_none",
                                        "No speech model is on this {machine} yet, so the hotkey cannot dictate. "
                                        "Download {rec_file} below. When it finishes, Sprelo starts using it.",
                                        values);
      }
      advice.action = translate_with("pair.download_button", "Download {rec_file} ({size})", values);
      break;
  }
  // The serving file is reported for every fix, including Fine.
  advice.serving = std::move(serving.file);
  return advice;
}

std::expected<PairAdvice, std::string> get_pair_advice(const ModelEnvironment& environment,
                                                       const std::optional<std::string>& primary,
                                                       const std::optional<std::string>& secondary) {
  const std::expected<LoadedSettings, EngineError> loaded = load_settings(environment.data_dir);
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  const std::expected<Settings, std::string> settings = resolve_language_pair(loaded->settings, primary, secondary);
  if (!settings) return std::unexpected(settings.error());
  return advise_pair(*settings, environment);
}

}  // namespace sprelo
