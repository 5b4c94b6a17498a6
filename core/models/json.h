#pragma once
// The JSON forms in which the model manager's commands answer the settings
// window: compact objects with their keys in a fixed order, absent values as
// null. Writing never fails; text that is not valid UTF-8 is replaced.

#include <span>
#include <string>

#include "core/models/commands.h"
#include "core/models/list.h"
#include "core/models/pair_advice.h"
#include "core/models/status.h"

namespace sprelo {

// {"fix", "message", "action", "select_first", "serving", "languages", "recommended"},
// the languages in their stored form ("English", "Urdu").
std::string pair_advice_json(const PairAdvice& advice);

// {"has_stt_model", "installed", "recommended", "hardware", "models_dir"}.
std::string model_status_json(const ModelStatus& status);

// The rows as an array of {"id", "file", "bytes", "class", "multilingual",
// "integrity", "selected", "accuracy", "next_step", "fit", "fit_reason",
// "own_pick", "bundled"}.
std::string model_rows_json(std::span<const ModelRow> rows);

// {"id", "integrity"}.
std::string integrity_report_json(const IntegrityReport& report);

}  // namespace sprelo
