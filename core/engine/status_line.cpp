/*
 * Builds the status sentence shown under the settings window's header from a StatusInput.
 * build_status_report tries its cases in a fixed order: a missing model first, then an
 * English-only model paired with a non-English language, and otherwise the ready sentence from
 * ready_report. status_model_kind supplies the model kind by matching the model file's name
 * against MODEL_CATALOG. status_report_json turns the finished report into JSON.
 */
#include "core/engine/status_line.h"

#include <nlohmann/json.hpp>

#include "core/i18n/language_names.h"
#include "core/i18n/strings.h"
#include "core/text/languages.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

// Codes are compared as whole strings, so only exactly "en" counts as English, and any other code
// is treated as needing a multilingual model.
constexpr std::string_view ENGLISH_CODE = "en";

// In a right-to-left sentence a label such as "Left Ctrl" would be reordered
// with its neighbours; the isolates keep it reading left to right as one unit.
std::string hotkey_for_sentence(const std::string& label) {
  if (!ui_is_rtl()) return label;
  // U+2066 opens a left-to-right isolate and U+2069 closes it, around the label only.
  return "\u2066" + label + "\u2069";
}

StatusReport ready_report(const StatusInput& input) {
  const std::string hotkey = hotkey_for_sentence(input.hotkey);
  const std::string lang = language_name_for_code(input.primary);
  std::string how;
  // A secondary language selects the two-language sentence. Without one, only the primary
  // language's hold instruction is given.
  if (input.secondary) {
    how = translate_with("status.ready.hold_two", "Hold {hotkey} for {lang}, Shift + {hotkey} for {lang2}.",
                         {{"hotkey", hotkey}, {"lang", lang}, {"lang2", language_name_for_code(*input.secondary)}});
  } else {
    how = translate_with("status.ready.hold_one", "Hold {hotkey} for {lang}.", {{"hotkey", hotkey}, {"lang", lang}});
  }
  // The ready report is the only one built with ready true, and its fix stays empty.
  return {translate_with("status.ready", "All good! {how}", {{"how", std::move(how)}}), true, std::nullopt};
}

}  // namespace

std::string_view next_step_word(NextStep step) {
  switch (step) {
    case NextStep::DownloadModel:
      return "download_model";
    case NextStep::ChangeModel:
      return "change_model";
    case NextStep::AllowMicrophone:
      return "allow_microphone";
    case NextStep::TurnOnTyping:
      return "turn_on_typing";
    case NextStep::AllowHotkey:
      return "allow_hotkey";
  }
  // Reached only by a value outside the enumerators, for example one produced by a cast. It keeps
  // the result a known word instead of falling off the end.
  return "download_model";
}

StatusReport build_status_report(const StatusInput& input) {
  if (!input.model) {
    return {translate("status.need_model", "Sprelo needs its speech model before it can hear you. Download it here."),
            false, NextStep::DownloadModel};
  }
  if (*input.model == LanguageKind::EnglishOnly) {
    const std::string* other = nullptr;
    // The primary language is checked before the secondary. With primary "fr" and secondary "es"
    // the sentence names French; with primary "en" and secondary "es" it names Spanish.
    if (input.primary != ENGLISH_CODE) {
      other = &input.primary;
    } else if (input.secondary && *input.secondary != ENGLISH_CODE) {
      other = &*input.secondary;
    }
    if (other != nullptr) {
      return {translate_with("status.mismatch",
                             "Language and model don't match: {lang} needs a multilingual model. Change the model "
                             "here.",
                             {{"lang", language_name_for_code(*other)}}),
              false, NextStep::ChangeModel};
    }
  }
  return ready_report(input);
}

std::optional<LanguageKind> status_model_kind(const std::optional<std::filesystem::path>& model_file) {
  if (!model_file) return std::nullopt;
  // When the file name cannot be turned into text, the catalog is not searched and the result
  // falls through to Multilingual.
  const std::optional<std::string> name = unicode_path_text(model_file->filename());
  if (name) {
    for (const CatalogEntry& entry : MODEL_CATALOG) {
      // Only the file name is compared, so the directory the model sits in does not affect the
      // result.
      if (entry.file == *name && !entry.is_multilingual()) return LanguageKind::EnglishOnly;
    }
  }
  return LanguageKind::Multilingual;
}

std::string status_report_json(const StatusReport& report) {
  nlohmann::ordered_json object = {
      {"ready", report.ready},
      {"sentence", report.sentence},
      {"fix", nullptr},
  };
  if (report.fix) object["fix"] = next_step_word(*report.fix);
  // Indent -1 gives compact output, and ensure_ascii false keeps non-ASCII text as UTF-8. The
  // replace handler substitutes U+FFFD for invalid UTF-8 in the sentence instead of letting dump
  // throw.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace sprelo
