/*
 * Builds the runtime's log words and lines from engine state and measurements as plain strings,
 * keeping no state of its own.
 */
#include "app/runtime/runtime_texts.h"

#include <format>

#include "core/models/machine_profile.h"

namespace sprelo {

std::string pill_language_tag(std::string_view code) {
  std::string tag;
  // Only a to z are shifted by the distance between the cases; digits, hyphens and non-ASCII bytes
  // pass through, so "pt-br" gives "PT-B".
  for (const char c : code.substr(0, 4)) tag.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return tag;
}

std::string_view cleanup_route_word(const Engine& engine) {
  // An installed endpoint counts only while the switch is on; otherwise the local server, or else
  // the rules, decide the word.
  if (engine.settings.byo.cleanup && engine.cleanup_endpoint) {
    return engine.cleanup_endpoint->external ? "ExternalEndpoint" : "LocalEndpoint";
  }
  return engine.local_llm ? "LocalModel" : "RulesOnly";
}

std::string gpu_backend_word(const ObservedGpuBackend& observed) {
  switch (observed.kind) {
    case ObservedGpuBackend::Kind::NotObserved: return "unheard";
    case ObservedGpuBackend::Kind::NoneFound: return "none";
    case ObservedGpuBackend::Kind::Named: return observed.name;
  }
  // Reached only for a kind outside the three listed cases, such as one cast from another integer.
  return "unheard";
}

std::string model_selection_line(std::optional<std::uint64_t> cpu_benchmark_ms, const ObservedGpuBackend& observed,
                                 bool multilingual_needed) {
  // `need` prints as "true" or "false", since std::format writes a bool as a word.
  return std::format("models: selecting for cpu={} gpu={} need={}",
                     cpu_class_name(cpu_class_for_benchmark(cpu_benchmark_ms)), gpu_backend_word(observed),
                     multilingual_needed);
}

std::string runtime_up_line(std::string_view hotkey_name, bool toggle, std::uint32_t threads) {
  return std::format("runtime: up under the web-view shell; hotkey {} ({}), {} decode threads", hotkey_name,
                     toggle ? "toggle" : "hold", threads);
}

std::string applied_live_line(std::string_view hotkey_name, bool bidi, bool restart_owed) {
  return std::format("settings: applied live (hotkey = {}, bidi = {}){}", hotkey_name, bidi,
                     restart_owed ? "; model/threads changed — restart owed, whisper context cannot be swapped in place"
                                  : "");
}

}  // namespace sprelo
