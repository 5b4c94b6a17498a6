/*
 * Builds the settings window's model rows. list_facts gathers, once per call, everything a row is
 * judged against: the configured languages, the machine profile, the budget-cut ladder, Auto's
 * candidates, the shipped entries and the file that resolution would load. row_of then turns each
 * classed catalog entry into a row from those facts. list_models first loads the saved settings
 * and may swap in a tried-out language pair through resolve_language_pair, which relies on
 * parse_offered_language.
 */
#include "core/models/list.h"

#include <algorithm>
#include <format>

#include "core/models/advice.h"
#include "core/models/ladder.h"
#include "core/models/resolution.h"
#include "core/store/settings_file.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

bool contains_id(const std::vector<const CatalogEntry*>& entries, std::string_view id) {
  // Matches on id through a projection, not on pointer identity.
  return std::ranges::find(entries, id, &CatalogEntry::id) != entries.end();
}

// What every row is compared with, worked out once per list.
struct ListFacts {
  std::vector<Language> languages;  // primary first
  MachineProfile profile;
  bool multilingual = false;
  std::vector<const CatalogEntry*> ladder;
  std::vector<const CatalogEntry*> candidates;
  std::vector<const CatalogEntry*> shipped;
  std::optional<std::string> loading_file;
  std::uint32_t budget = 0;
};

// Every row reads these same values, so the profile, ladder and resolution are each worked out
// once per list. The shipped list stays empty when no shipped folder is set.
ListFacts list_facts(const Settings& settings, const ModelEnvironment& environment) {
  ListFacts facts;
  facts.languages.push_back(settings.primary_language);
  if (settings.secondary_language) facts.languages.push_back(*settings.secondary_language);
  facts.profile = environment.profile(settings);
  facts.multilingual = needs_multilingual_model(settings);
  if (environment.shipped_models_dir) facts.shipped = installed_catalog_entries(*environment.shipped_models_dir);
  facts.ladder = stt_ladder(facts.profile, facts.multilingual);
  const auto loading =
      resolve_model_with(settings, environment.data_dir, facts.profile, environment.shipped_models_dir);
  // Only the file name is kept. fit_of therefore marks as Auto any entry with that catalog file
  // name, whether resolution found the file in the data folder or the shipped one.
  if (loading) facts.loading_file = lossy_path_text(loading->filename());
  facts.budget = speech_memory_budget(facts.profile);
  facts.candidates = auto_model_candidates(facts.profile, facts.multilingual);
  return facts;
}

// The checks run in ModelFit's order and the first match wins. An entry on the ladder never shows
// as TooBig, and an English-only entry over budget under a multilingual pair shows as
// WrongLanguage. An empty loading_file equals no file name.
ModelFit fit_of(const CatalogEntry& entry, const ListFacts& facts) {
  if (facts.loading_file == entry.file) return ModelFit::Auto;
  if (contains_id(facts.ladder, entry.id)) return ModelFit::Ladder;
  if (entry.language_kind == LanguageKind::EnglishOnly && facts.multilingual) return ModelFit::WrongLanguage;
  if (entry.mem_mb > facts.budget) return ModelFit::TooBig;
  if (entry.model_class == ModelClass::LargeTurbo && !facts.profile.gpu) return ModelFit::NeedsGpu;
  return ModelFit::SlowHere;
}

ModelRow row_of(const CatalogEntry& entry, ModelClass model_class, const Settings& settings,
                const std::filesystem::path& models_folder, const ListFacts& facts) {
  // selected compares against the pinned file name only, so it is false whenever the settings hold
  // no pin.
  ModelRow row{.id = std::string(entry.id),
               .file = std::string(entry.file),
               .bytes = entry.bytes,
               .model_class = model_class,
               .multilingual = entry.is_multilingual(),
               .integrity = model_integrity(models_folder, entry, false),
               .selected = settings.model == entry.file,
               .accuracy = {},
               .next_step = {},
               .fit = fit_of(entry, facts),
               .own_pick = contains_id(facts.candidates, entry.id),
               .bundled = contains_id(facts.shipped, entry.id)};
  // Each configured language adds one accuracy sentence and one next-step sentence, in
  // facts.languages order, so both vectors match that list's length. Example: an English-only
  // entry with English and Urdu gives the normal texts for English and the two fixed English
  // refusals for Urdu.
  for (Language language : facts.languages) {
    if (entry.language_kind == LanguageKind::EnglishOnly && language != Language::English) {
      const std::string_view name = language_english_name(language);
      row.accuracy.push_back(std::format("{}: this model cannot type it at all, because it is English-only.", name));
      row.next_step.push_back(std::format("{}: choose a model marked All languages.", name));
      continue;
    }
    row.accuracy.push_back(accuracy_text(language, model_class));
    row.next_step.push_back(
        next_step_text(language, model_class, next_step_choice(language, model_class, facts.profile)));
  }
  return row;
}

}  // namespace

// The return after the switch covers values outside the enumerators; model_fit_reason does the
// same with an empty text.
std::string_view model_fit_word(ModelFit fit) {
  switch (fit) {
    case ModelFit::Auto:
      return "auto";
    case ModelFit::Ladder:
      return "ladder";
    case ModelFit::WrongLanguage:
      return "wrong-language";
    case ModelFit::TooBig:
      return "too-big";
    case ModelFit::NeedsGpu:
      return "needs-gpu";
    case ModelFit::SlowHere:
      return "slow-here";
  }
  return "slow-here";
}

std::string_view model_fit_reason(ModelFit fit) {
  switch (fit) {
    case ModelFit::Auto:
      return "Auto is loading this one on this machine";
    case ModelFit::Ladder:
      return "Auto would use this if the model above it were not installed";
    case ModelFit::WrongLanguage:
      return "English-only. It cannot produce the other language you dictate in: not badly, at all";
    case ModelFit::TooBig:
      return "needs more memory than this machine can give a speech model";
    case ModelFit::NeedsGpu:
      return "the largest model runs on graphics hardware; on this processor it would take longer than the sentence "
             "is worth";
    case ModelFit::SlowHere:
      return "usable, but slower here than the model Auto picked, for accuracy you may not need";
  }
  return "";
}

// There are two separate failures: a name that maps to no language, and a known language that
// is_offered_language rejects.
std::expected<Language, std::string> parse_offered_language(std::string_view text) {
  const std::optional<Language> language = language_from_english_name(text);
  if (!language) return std::unexpected(std::format("unknown language: {}", text));
  if (!is_offered_language(*language)) return std::unexpected(std::format("{} is not a language Sprelo offers", text));
  return *language;
}

std::expected<Settings, std::string> resolve_language_pair(const Settings& settings,
                                                           const std::optional<std::string>& primary,
                                                           const std::optional<std::string>& secondary) {
  // Without a primary, the secondary is ignored too, and the settings come back unchanged.
  if (!primary) return settings;
  const auto first = parse_offered_language(*primary);
  if (!first) return std::unexpected(first.error());
  std::optional<Language> second;
  // An empty secondary string clears the slot rather than failing the parse. Example: primary
  // "Urdu" with secondary "Urdu" fails with "Urdu cannot be in both slots", while secondary ""
  // yields Urdu alone.
  if (secondary && !secondary->empty()) {
    const auto parsed = parse_offered_language(*secondary);
    if (!parsed) return std::unexpected(parsed.error());
    if (*parsed == *first) {
      return std::unexpected(std::format("{} cannot be in both slots", language_english_name(*parsed)));
    }
    second = *parsed;
  }
  Settings pair = settings;
  pair.primary_language = *first;
  pair.secondary_language = second;
  return pair;
}

std::vector<ModelRow> model_rows(const Settings& settings, const ModelEnvironment& environment) {
  const ListFacts facts = list_facts(settings, environment);
  const std::filesystem::path models_folder = models_dir(environment.data_dir);
  std::vector<ModelRow> rows;
  for (const CatalogEntry& entry : MODEL_CATALOG) {
    // Catalog entries without a model_class get no row, and row_of receives the unwrapped class.
    if (entry.model_class) rows.push_back(row_of(entry, *entry.model_class, settings, models_folder, facts));
  }
  return rows;
}

std::expected<std::vector<ModelRow>, std::string> list_models(const ModelEnvironment& environment,
                                                              const std::optional<std::string>& primary,
                                                              const std::optional<std::string>& secondary) {
  const auto loaded = load_settings(environment.data_dir);
  // A settings load failure is turned into text before any language is parsed.
  if (!loaded) return std::unexpected(fmt_engine_error(loaded.error()));
  const auto settings = resolve_language_pair(loaded->settings, primary, secondary);
  if (!settings) return std::unexpected(settings.error());
  return model_rows(*settings, environment);
}

}  // namespace sprelo
