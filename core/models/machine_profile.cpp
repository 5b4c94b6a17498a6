/*
 * Builds a MachineProfile from what the system reports, the cached benchmark in the settings, and
 * the graphics backend observed in this run. machine_profile_from holds all the rules and takes
 * the facts as arguments; machine_profile supplies the live ones.
 */
#include "core/models/machine_profile.h"

#include "core/os/os.h"
#include "core/speech/stt.h"

namespace sprelo {
namespace {

constexpr std::uint32_t UNKNOWN_MEMORY_MB = 4096;
constexpr std::uint32_t UNKNOWN_CORES = 4;

}  // namespace

CpuClass cpu_class_for_benchmark(std::optional<std::uint64_t> benchmark_ms) {
  if (!benchmark_ms) return CpuClass::NotMeasured;
  // The bounds are exclusive: 900 ms is Fast, 901 is Mid, 2,200 is Mid, and 2,201 is Slow.
  if (*benchmark_ms < 901) return CpuClass::Fast;
  if (*benchmark_ms < 2201) return CpuClass::Mid;
  return CpuClass::Slow;
}

std::string_view cpu_class_name(CpuClass cpu_class) {
  switch (cpu_class) {
    case CpuClass::NotMeasured:
      return "not yet measured";
    case CpuClass::Slow:
      return "slow";
    case CpuClass::Mid:
      return "mid";
    case CpuClass::Fast:
      return "fast";
  }
  return "not yet measured";
}

MachineProfile machine_profile_from(const Settings& settings, const MachineFacts& facts,
                                    const ObservedGpuBackend& observed) {
  MachineProfile profile;
  // Shifting by 10 divides by 1,024 and drops the remainder: 16,777,216 KB gives 16,384 MB.
  profile.total_ram_mb = facts.installed_memory_kb ? static_cast<std::uint32_t>(*facts.installed_memory_kb >> 10)
                                                   : UNKNOWN_MEMORY_MB;
  profile.logical_cores = facts.logical_processors.value_or(UNKNOWN_CORES);
  profile.cpu_class = cpu_class_for_benchmark(settings.cpu_benchmark_ms);
  switch (observed.kind) {
    case ObservedGpuBackend::Kind::Named:
      profile.gpu = true;
      break;
    case ObservedGpuBackend::Kind::NoneFound:
      profile.gpu = false;
      break;
    case ObservedGpuBackend::Kind::NotObserved:
      // Before the engine has reported anything, a backend remembered in the settings counts as
      // graphics.
      profile.gpu = settings.gpu_backend.has_value();
      break;
  }
  return profile;
}

MachineFacts machine_facts() { return {installed_memory_kb(), available_logical_processors()}; }

MachineProfile machine_profile(const Settings& settings) {
  return machine_profile_from(settings, machine_facts(), observed_gpu_backend());
}

bool cpu_has_avx2() {
  // A function-local static is initialised once, thread-safely, on the first call; later calls
  // return the cached answer.
  static const bool supported = processor_has_avx2();
  return supported;
}

}  // namespace sprelo
