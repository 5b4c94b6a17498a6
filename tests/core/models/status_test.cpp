#include "core/models/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/i18n/strings.h"
#include "core/models/catalog.h"
#include "core/text/path_text.h"
#include "tests/support/files.h"
#include "tests/support/model_files.h"
#include "tests/support/office_pc.h"

namespace sprelo {
namespace {

using testing::install_catalog_model;
using testing::office_pc;

TEST(ModelStatus, InstalledLinesWithTheStateOfTheirFiles) {
  set_ui_language("en", {});
  testing::TempDir dir;
  const auto models = dir.path() / "models";
  install_catalog_model(models, "whisper-base");
  install_catalog_model(models, "whisper-small", -1);
  std::filesystem::create_directories(models);
  testing::write_file_bytes(models / "installed.json", R"({"models": {
      "whisper-tiny": {"id": "whisper-tiny", "file": "ggml-tiny.bin", "sha256": "aa", "bytes": 77691713},
      "whisper-small": {"id": "whisper-small", "file": "ggml-small.bin", "sha256": "bb", "bytes": 487601967},
      "my-own": {"id": "my-own", "file": "mine.bin", "sha256": "cc", "bytes": 12},
      "whisper-base": ["whisper-base", "ggml-base.bin", "dd", 147951465]}})");

  const auto status = model_status(Settings{}, office_pc(dir.path()));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->installed, (std::vector<InstalledModelView>{
                                   {"my-own", "mine.bin", 12, "Unknown"},
                                   {"whisper-base", "ggml-base.bin", 147'951'465, "Ok"},
                                   {"whisper-small", "ggml-small.bin", 487'601'967, "Partial"},
                                   {"whisper-tiny", "ggml-tiny.bin", 77'691'713, "Missing"},
                               }));
  EXPECT_TRUE(status->has_stt_model);  // Auto takes any file that exists, complete or not
  EXPECT_EQ(status->models_dir, path_text(models));
  // English only: the English model is recommended, and it is not on disk.
  EXPECT_EQ(status->recommended.id, "whisper-base-en");
  EXPECT_FALSE(status->recommended.present);
}

TEST(ModelStatus, NothingToLoadAndNoRecord) {
  testing::TempDir dir;
  Settings settings;
  settings.primary_language = Language::Urdu;
  const auto status = model_status(settings, office_pc(dir.path()));
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->has_stt_model);
  EXPECT_TRUE(status->installed.empty());
  EXPECT_EQ(status->recommended.id, "whisper-base");

  ModelEnvironment with_shipped = office_pc(dir.path());
  with_shipped.shipped_models_dir = dir.path() / "exe" / "models";
  install_catalog_model(*with_shipped.shipped_models_dir, "whisper-tiny");
  EXPECT_TRUE(model_status(settings, with_shipped)->has_stt_model);
}

TEST(ModelStatus, HardwareAsTheRecommendationSeesIt) {
  using Kind = ObservedGpuBackend::Kind;
  const MachineProfile profile{.total_ram_mb = 16384, .logical_cores = 12, .cpu_class = CpuClass::Mid, .gpu = false};
  const struct {
    std::optional<std::uint64_t> benchmark_ms;
    std::optional<std::string> remembered_gpu;
    ObservedGpuBackend observed;
    std::string cpu_class;
    bool cpu_measured;
    std::optional<std::string> gpu_backend;
    bool gpu_observed;
  } cases[] = {
      {std::nullopt, std::nullopt, {Kind::NotObserved, ""}, "not yet measured", false, std::nullopt, false},
      {std::nullopt, "Vulkan0", {Kind::NotObserved, ""}, "not yet measured", false, "Vulkan0", true},
      {1500, "Vulkan0", {Kind::NoneFound, ""}, "mid", true, std::nullopt, true},
      {1500, std::nullopt, {Kind::Named, "CUDA0"}, "mid", true, "CUDA0", true},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.cpu_benchmark_ms = c.benchmark_ms;
    settings.gpu_backend = c.remembered_gpu;
    MachineProfile measured = profile;
    measured.cpu_class = cpu_class_for_benchmark(c.benchmark_ms);
    EXPECT_EQ(hardware_info(settings, measured, c.observed),
              (HardwareInfo{16384, 12, c.cpu_class, c.cpu_measured, c.gpu_backend, c.gpu_observed}))
        << c.cpu_class << " " << c.remembered_gpu.value_or("-");
  }
}

TEST(ModelStatus, CommandReadsTheSavedSettings) {
  testing::TempDir dir;
  testing::write_file_bytes(dir.path() / "settings.json",
                            R"({"primary_language": "English", "secondary_language": "Hindi", "cpu_benchmark_ms": 800})");
  const auto status = get_model_status(office_pc(dir.path()));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->recommended.id, "whisper-small");  // a fast processor and a multilingual need
  EXPECT_EQ(status->hardware.cpu_class, "fast");

  testing::write_file_bytes(dir.path() / "settings.json", "{");
  const auto broken = get_model_status(office_pc(dir.path()));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("settings: parse ")) << broken.error();
}

}  // namespace
}  // namespace sprelo
