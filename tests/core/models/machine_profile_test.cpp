#include "core/models/machine_profile.h"

#include <gtest/gtest.h>

#include <limits>

namespace sprelo {
namespace {

TEST(CpuClass, FromTheBenchmarkMillisecondsAtTheThresholds) {
  const std::pair<std::optional<std::uint64_t>, CpuClass> cases[] = {
      {std::nullopt, CpuClass::NotMeasured},
      {0, CpuClass::Fast},
      {900, CpuClass::Fast},
      {901, CpuClass::Mid},
      {2200, CpuClass::Mid},
      {2201, CpuClass::Slow},
      {std::numeric_limits<std::uint64_t>::max(), CpuClass::Slow},
  };
  for (const auto& [ms, expected] : cases) {
    EXPECT_EQ(cpu_class_for_benchmark(ms), expected) << ms.value_or(0);
  }
}

TEST(CpuClass, Names) {
  EXPECT_EQ(cpu_class_name(CpuClass::NotMeasured), "not yet measured");
  EXPECT_EQ(cpu_class_name(CpuClass::Slow), "slow");
  EXPECT_EQ(cpu_class_name(CpuClass::Mid), "mid");
  EXPECT_EQ(cpu_class_name(CpuClass::Fast), "fast");
}

TEST(MachineProfile, MemoryAndCoresWithTheirStandIns) {
  const ObservedGpuBackend not_observed;
  const struct {
    MachineFacts facts;
    std::uint32_t ram_mb;
    std::uint32_t cores;
  } cases[] = {
      {{16'777'216, 12}, 16384, 12},
      {{16'778'239, 1}, 16384, 1},        // KB shifted right by 10: the remainder is dropped
      {{std::nullopt, std::nullopt}, 4096, 4},
      {{(1ull << 42) + 5 * 1024, 8}, 5, 8},  // MB past 32 bits keep their low 32 bits
  };
  for (const auto& c : cases) {
    const MachineProfile profile = machine_profile_from(Settings{}, c.facts, not_observed);
    EXPECT_EQ(profile.total_ram_mb, c.ram_mb);
    EXPECT_EQ(profile.logical_cores, c.cores);
  }
}

TEST(MachineProfile, GraphicsFlagFromThisRunFirstThenTheStoredBackend) {
  const struct {
    ObservedGpuBackend observed;
    std::optional<std::string> stored;
    bool gpu;
  } cases[] = {
      {{ObservedGpuBackend::Kind::NotObserved, ""}, std::nullopt, false},
      {{ObservedGpuBackend::Kind::NotObserved, ""}, "Vulkan0", true},
      {{ObservedGpuBackend::Kind::NoneFound, ""}, "Vulkan0", false},
      {{ObservedGpuBackend::Kind::Named, "CUDA0"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.gpu_backend = c.stored;
    EXPECT_EQ(machine_profile_from(settings, {}, c.observed).gpu, c.gpu) << c.stored.value_or("null");
  }
}

TEST(MachineProfile, OfThisMachineUnderTheSettings) {
  Settings settings;
  settings.cpu_benchmark_ms = 1500;
  const MachineProfile profile = machine_profile(settings);
  EXPECT_GT(profile.total_ram_mb, 0u);
  EXPECT_GE(profile.logical_cores, 1u);
  EXPECT_EQ(profile.cpu_class, CpuClass::Mid);
  EXPECT_FALSE(profile.gpu);  // models load for the CPU and the settings remember no backend
}

}  // namespace
}  // namespace sprelo
