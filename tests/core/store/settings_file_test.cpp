#include "core/store/settings_file.h"

#include <gtest/gtest.h>

#include <format>
#include <functional>
#include <thread>

#include "core/text/path_text.h"
#include "tests/support/files.h"
#include "tests/support/store_faults.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string read_text(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(SettingsFile, FirstLoadCreatesTheFileAndTheSecondReadsIt) {
  testing::TempDir dir;
  const auto data = dir.path() / "Local" / "Sprelo";
  auto first = load_settings(data);
  ASSERT_TRUE(first) << fmt_engine_error(first.error());
  EXPECT_TRUE(first->created);
  EXPECT_FALSE(first->settings.first_run_done);
  EXPECT_EQ(first->settings, new_file_settings());
  const std::string written = read_text(settings_path(data));
  EXPECT_TRUE(written.ends_with("}"));
  EXPECT_NE(written.find("\"first_run_done\": false"), std::string::npos);

  auto second = load_settings(data);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (LoadedSettings{new_file_settings(), false}));
  EXPECT_EQ(read_text(settings_path(data)), written);
}

TEST(SettingsFile, AnEmptyObjectReadsAsTheDefaults) {
  testing::TempDir dir;
  testing::write_file_bytes(settings_path(dir.path()), "{}");
  EXPECT_EQ(load_settings(dir.path()).value(), (LoadedSettings{default_settings(), false}));
}

TEST(SettingsFile, WritingTwiceGivesTheSameBytesAndReadsBack) {
  testing::TempDir dir;
  Settings settings = default_settings();
  settings.primary_language = Language::Urdu;
  settings.model = "ggml-small-q5_1.bin";
  ASSERT_TRUE(write_settings(settings, dir.path()));
  const std::string once = read_text(settings_path(dir.path()));
  ASSERT_TRUE(write_settings(settings, dir.path()));
  EXPECT_EQ(read_text(settings_path(dir.path())), once);
  EXPECT_EQ(load_settings(dir.path()).value().settings, settings);
}

TEST(SettingsFile, MigratesTheOlderLanguageList) {
  using L = Language;
  const struct {
    const char* file;
    Language primary;
    std::optional<Language> secondary;
  } cases[] = {
      {R"({"languages": {"languages": ["Urdu", "English", "Spanish"]}})", L::Spanish, L::Urdu},
      {R"({"languages": {"languages": ["Urdu", "English"]}})", L::Urdu, L::English},
      {R"({"languages": {"languages": ["Urdu"]}})", L::Urdu, std::nullopt},
      {R"({"languages": {"languages": ["English"]}})", L::English, std::nullopt},
      {R"({"languages": {"languages": ["French", "Urdu", "Hindi"]}})", L::French, L::Hindi},
      {R"({"languages": {"languages": ["Urdu", "Urdu"]}})", L::Urdu, std::nullopt},
      {R"({"languages": {"languages": []}, "secondary_language": "Hindi"})", L::English, L::Hindi},
      {R"({"languages": ["Urdu"]})", L::English, std::nullopt},
      {R"({"primary_language": "French", "languages": {"languages": ["Urdu"]}})", L::French, std::nullopt},
      {R"({"languages": {"languages": ["Klingon", "Urdu"]}})", L::English, std::nullopt},
      {R"({"languages": {"languages": "Urdu"}})", L::English, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::write_file_bytes(settings_path(dir.path()), c.file);
    auto loaded = load_settings(dir.path());
    ASSERT_TRUE(loaded) << c.file << ": " << fmt_engine_error(loaded.error());
    EXPECT_EQ(loaded->settings.primary_language, c.primary) << c.file;
    EXPECT_EQ(loaded->settings.secondary_language, c.secondary) << c.file;
    EXPECT_EQ(read_text(settings_path(dir.path())), c.file) << "a migration never rewrites the file";
  }
}

TEST(SettingsFile, ARepeatedKeyReadsWithItsLaterValue) {
  testing::TempDir dir;
  testing::write_file_bytes(settings_path(dir.path()), R"({"theme": "dark", "theme": "light"})");
  EXPECT_EQ(load_settings(dir.path()).value().settings.theme, Theme::Light);
}

TEST(SettingsFile, AFileThatCannotBeParsedIsLeftInPlaceAndKeptAsABadCopy) {
  const char* files[] = {R"({"theme": "dark"} trailing)", R"({"theme": "Dark"})", "", "[1]"};
  for (const char* file : files) {
    testing::TempDir dir;
    const auto path = settings_path(dir.path());
    testing::write_file_bytes(path, file);
    auto loaded = load_settings(dir.path());
    ASSERT_FALSE(loaded) << file;
    EXPECT_EQ(loaded.error().kind(), EngineError::Kind::Settings);
    EXPECT_TRUE(loaded.error().text().starts_with("parse " + path_text(path) + ": ")) << loaded.error().text();
    EXPECT_EQ(read_text(path), file);
    EXPECT_EQ(read_text(dir.path() / "settings.json.bad"), file);
  }
}

TEST(SettingsFile, AFileThatCannotBeReadIsNeverReplaced) {
  testing::TempDir dir;
  const auto path = settings_path(dir.path());
  std::filesystem::create_directories(path / "inside");  // exists, but cannot be read as a file
  auto loaded = load_settings(dir.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), EngineError::settings("read " + path_text(path) + ": " + testing::FOLDER_IN_PLACE_OF_FILE));
  EXPECT_TRUE(std::filesystem::exists(path / "inside"));
}

TEST(SettingsFile, ReadingWithoutLoadingWritesNothing) {
  testing::TempDir dir;
  const auto path = settings_path(dir.path());
  EXPECT_EQ(read_settings(dir.path()).value(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));

  testing::write_file_bytes(path, R"({"languages": {"languages": ["Urdu"]}})");
  EXPECT_EQ(read_settings(dir.path()).value()->primary_language, Language::Urdu);

  testing::write_file_bytes(path, "{");
  auto unparsable = read_settings(dir.path());
  ASSERT_FALSE(unparsable);
  EXPECT_TRUE(unparsable.error().text().starts_with("parse " + path_text(path) + ": ")) << unparsable.error().text();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.json.bad"));
}

TEST(SettingsFile, WriteFailuresAreReportedNeverSilent) {
  testing::TempDir dir;
  // A folder in the file's place.
  std::filesystem::create_directories(settings_path(dir.path()) / "inside");
  EXPECT_EQ(write_settings(default_settings(), dir.path()).error(),
            EngineError::settings("write " + path_text(settings_path(dir.path())) + ": " + testing::FOLDER_IN_PLACE_OF_FILE));

  // A data directory that cannot be created.
  testing::write_file_bytes(dir.path() / "file", "x");
  const auto blocked = dir.path() / "file" / "Sprelo";
  auto written = write_settings(default_settings(), blocked);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().text().starts_with("create " + path_text(blocked) + ": ")) << written.error().text();
#ifndef _WIN32
  // A missing file whose new record cannot be written gives the write's error
  // (made with a dangling link, which the Windows runtime cannot make).
  const auto dangling = dir.path() / "dangling";
  std::filesystem::create_directory_symlink(dir.path() / "gone", dangling);
  auto first = load_settings(dangling);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().text().starts_with("create " + path_text(dangling) + ": ")) << first.error().text();
#endif

#ifdef _WIN32
  // Windows finds nothing behind a file that stands in for a folder: the file
  // counts as missing, and making its folder fails.
  EXPECT_EQ(load_settings(blocked).error(), EngineError::settings("create " + path_text(blocked) + ": Not a directory"));
#else
  // There the file cannot even be looked for: a read error, nothing is created.
  EXPECT_EQ(load_settings(blocked).error(),
            EngineError::settings("read " + path_text(settings_path(blocked)) + ": Not a directory"));
#endif
}

TEST(SettingsFile, ConfiguredLanguages) {
  using L = Language;
  const struct {
    Language primary;
    std::optional<Language> secondary;
    std::vector<Language> configured;
    bool non_english;
  } cases[] = {
      {L::English, std::nullopt, {L::English}, false},
      {L::English, L::English, {L::English}, false},
      {L::Urdu, L::English, {L::English, L::Urdu}, true},
      {L::Hindi, L::Spanish, {L::Spanish, L::Hindi}, true},
      {L::French, std::nullopt, {L::French}, true},
  };
  for (const auto& c : cases) {
    Settings settings = default_settings();
    settings.primary_language = c.primary;
    settings.secondary_language = c.secondary;
    EXPECT_EQ(configured_languages(settings), c.configured);
    EXPECT_EQ(has_non_english_language(settings), c.non_english);
    EXPECT_EQ(needs_multilingual_model(settings), c.non_english);
  }
}

TEST(SettingsFile, AWriteLeavesAFileItCannotTakeInAsItIs) {
  for (const testing::StoreFault fault : testing::STORE_FAULTS) {
    testing::FaultyStoreFolder folder(fault, "settings.json");
    if (folder.skip_reason()) GTEST_SKIP() << *folder.skip_reason();
    const std::string path = path_text(settings_path(folder.folder()));
    EXPECT_EQ(write_settings(default_settings(), folder.folder()),
              std::unexpected(EngineError::settings(std::format("write {}: {}", path, folder.error()))));
    EXPECT_TRUE(folder.left_as_it_was()) << folder.error();
  }
}

// Two threads each change their own member many times over, as the runtime
// stores a measurement while the settings window saves: no change is lost
// under another's write.
TEST(SettingsFile, UpdatesFromTwoThreadsKeepEveryChange) {
  testing::TempDir dir;
  ASSERT_TRUE(write_settings(default_settings(), dir.path()));
  constexpr std::uint64_t ROUNDS = 100;
  const auto count_up = [&](std::function<void(Settings&)> step) {
    for (std::uint64_t round = 0; round < ROUNDS; ++round) {
      ASSERT_TRUE(update_settings(dir.path(), [&](const auto& on_disk) -> std::expected<Settings, EngineError> {
        Settings settings = on_disk.value().value();
        step(settings);
        return settings;
      }));
    }
  };
  std::thread measuring(count_up, [](Settings& s) { s.cpu_benchmark_ms = s.cpu_benchmark_ms.value_or(0) + 1; });
  std::thread saving(count_up, [](Settings& s) { ++s.restore_delay_ms; });
  measuring.join();
  saving.join();

  const Settings settings = load_settings(dir.path())->settings;
  EXPECT_EQ(settings.cpu_benchmark_ms, ROUNDS);
  EXPECT_EQ(settings.restore_delay_ms, default_settings().restore_delay_ms + ROUNDS);
}

TEST(SettingsFile, AnUpdateWritesWhatItsChangeGivesOrNothing) {
  testing::TempDir dir;
  const auto nothing_there = [](const auto& on_disk) -> std::expected<Settings, EngineError> {
    EXPECT_TRUE(on_disk && !*on_disk) << "no file yet";
    return std::unexpected(EngineError::settings("refused"));
  };
  EXPECT_EQ(update_settings(dir.path(), nothing_there), std::unexpected(EngineError::settings("refused")));
  EXPECT_FALSE(std::filesystem::exists(settings_path(dir.path())));

  testing::write_file_bytes(settings_path(dir.path()), "{");
  const auto unparsable = [](const auto& on_disk) -> std::expected<Settings, EngineError> {
    EXPECT_FALSE(on_disk) << "the read's error is handed over";
    return default_settings();
  };
  ASSERT_TRUE(update_settings(dir.path(), unparsable));
  EXPECT_EQ(load_settings(dir.path())->settings, default_settings());
}

}  // namespace
}  // namespace sprelo
