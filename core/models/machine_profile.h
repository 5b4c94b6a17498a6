#pragma once
// What this machine offers a speech model: installed memory, logical
// processors, a processor speed class from the cached CPU benchmark, and
// whether a graphics backend is known. A profile is computed afresh whenever
// it is needed and never stored; every recommendation starts from one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/speech/gpu_backend_watch.h"
#include "core/store/settings.h"

namespace sprelo {

// Processor speed class, from the CPU benchmark's fastest run.
enum class CpuClass : std::uint8_t { NotMeasured = 0, Slow = 1, Mid = 2, Fast = 3 };

struct MachineProfile {
  std::uint32_t total_ram_mb = 0;
  std::uint32_t logical_cores = 0;
  CpuClass cpu_class = CpuClass::NotMeasured;
  bool gpu = false;  // a graphics backend is known for this machine

  bool operator==(const MachineProfile&) const = default;
};

// The class of a benchmark result in milliseconds: below 901 Fast, below
// 2,201 Mid, otherwise Slow; none is NotMeasured.
CpuClass cpu_class_for_benchmark(std::optional<std::uint64_t> benchmark_ms);

// "not yet measured", "slow", "mid" or "fast".
std::string_view cpu_class_name(CpuClass cpu_class);

// What the system reports, each none when it cannot tell.
struct MachineFacts {
  std::optional<std::uint64_t> installed_memory_kb;
  std::optional<std::uint32_t> logical_processors;
};

// What the system reports about this machine now.
MachineFacts machine_facts();

// The profile from given facts: memory in MB (KB shifted right by 10, 4,096
// when unknown), cores (4 when unknown), the class of the settings'
// cpu_benchmark_ms, and the graphics flag: a named backend gives true, none
// found false, and before any load has reported, whether the settings
// remember a backend.
MachineProfile machine_profile_from(const Settings& settings, const MachineFacts& facts,
                                    const ObservedGpuBackend& observed);

// The profile of this machine under the settings, with what the speech engine
// has observed in this run.
MachineProfile machine_profile(const Settings& settings);

// Whether the processor supports AVX2; asked once per process. The program
// refuses to start without it.
bool cpu_has_avx2();

}  // namespace sprelo
