/*
 * Turns the model manager's result structs into compact JSON strings. Each public function builds
 * an ordered_json object or array field by field, so keys come out in the order they are written
 * here, and converts enums through the naming functions of the other model files. Every result
 * passes through compact. The status and the pair advice both use recommendation_value, so their
 * recommendations carry the same six keys.
 */
#include "core/models/json.h"

#include <nlohmann/json.hpp>

#include "core/text/languages.h"

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

// An empty optional is written as null; a present one is written as its string, even when that
// string is empty.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json recommendation_value(const Recommendation& recommended) {
  return {
      {"id", recommended.id},
      {"file", recommended.file},
      {"bytes", recommended.bytes},
      {"reason", recommended.reason},
      {"quality", recommended.quality},
      {"present", recommended.present},
  };
}

// Indent -1 puts everything on one line without spacing. ensure_ascii false keeps non-ASCII text
// as UTF-8 rather than escapes. The replace handler substitutes U+FFFD for invalid UTF-8 instead
// of throwing, which is how writing never fails.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string pair_advice_json(const PairAdvice& advice) {
  Json languages = Json::array();
  // Languages are written by their English names, in the order of advice.languages, so the primary
  // language comes first.
  for (Language language : advice.languages) languages.push_back(language_english_name(language));
  return compact({
      {"fix", pair_fix_word(advice.fix)},
      {"message", advice.message},
      {"action", optional_text(advice.action)},
      {"select_first", optional_text(advice.select_first)},
      {"serving", optional_text(advice.serving)},
      {"languages", std::move(languages)},
      {"recommended", recommendation_value(advice.recommended)},
  });
}

std::string model_status_json(const ModelStatus& status) {
  Json installed = Json::array();
  for (const InstalledModelView& line : status.installed) {
    installed.push_back({
        {"id", line.id},
        {"file", line.file},
        {"bytes", line.bytes},
        {"integrity", line.integrity},
    });
  }
  const HardwareInfo& hardware = status.hardware;
  return compact({
      {"has_stt_model", status.has_stt_model},
      {"installed", std::move(installed)},
      {"recommended", recommendation_value(status.recommended)},
      {"hardware",
       {
           {"total_ram_mb", hardware.total_ram_mb},
           {"logical_cores", hardware.logical_cores},
           {"cpu_class", hardware.cpu_class},
           {"cpu_measured", hardware.cpu_measured},
           {"gpu_backend", optional_text(hardware.gpu_backend)},
           {"gpu_observed", hardware.gpu_observed},
       }},
      {"models_dir", status.models_dir},
  });
}

std::string model_rows_json(std::span<const ModelRow> rows) {
  Json list = Json::array();
  for (const ModelRow& row : rows) {
    list.push_back({
        {"id", row.id},
        {"file", row.file},
        {"bytes", row.bytes},
        {"class", model_class_name(row.model_class)},
        {"multilingual", row.multilingual},
        {"integrity", integrity_name(row.integrity)},
        {"selected", row.selected},
        {"accuracy", row.accuracy},
        {"next_step", row.next_step},
        {"fit", model_fit_word(row.fit)},
        {"fit_reason", model_fit_reason(row.fit)},
        {"own_pick", row.own_pick},
        {"bundled", row.bundled},
    });
  }
  return compact(list);
}

std::string integrity_report_json(const IntegrityReport& report) {
  return compact({{"id", report.id}, {"integrity", integrity_name(report.integrity)}});
}

}  // namespace sprelo
