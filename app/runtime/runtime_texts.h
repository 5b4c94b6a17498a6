#pragma once
// The runtime thread's words and lines that are worked out from its state:
// the language tag of the pill, the clean-up route, the processor and
// graphics words of the model-selection line, and the runtime-up line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/engine.h"
#include "core/speech/gpu_backend_watch.h"

namespace sprelo {

// A language code as the pill's badge shows it: ASCII letters upper-cased,
// cut to its first four characters ("ur" gives "UR", "auto" "AUTO").
std::string pill_language_tag(std::string_view code);

// Where clean-up goes now: "ExternalEndpoint" or "LocalEndpoint" when the
// own endpoint is switched on and installed, else "LocalModel" with a local
// server running, else "RulesOnly".
std::string_view cleanup_route_word(const Engine& engine);

// The graphics word of the model-selection line: the backend's name, "none"
// when the library found no GPU, "unheard" when it reported nothing.
std::string gpu_backend_word(const ObservedGpuBackend& observed);

// "models: selecting for cpu={} gpu={} need={}".
std::string model_selection_line(std::optional<std::uint64_t> cpu_benchmark_ms, const ObservedGpuBackend& observed,
                                 bool multilingual_needed);

// "runtime: up under the web-view shell; hotkey {name} ({hold|toggle}), {n} decode threads".
std::string runtime_up_line(std::string_view hotkey_name, bool toggle, std::uint32_t threads);

// "settings: applied live (hotkey = {}, bidi = {}){}", with the restart note when one is owed.
std::string applied_live_line(std::string_view hotkey_name, bool bidi, bool restart_owed);

}  // namespace sprelo
