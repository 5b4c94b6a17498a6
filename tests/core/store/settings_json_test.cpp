#include "core/store/settings_json.h"

#include <gtest/gtest.h>

#include <format>
#include <functional>
#include <string>

namespace sprelo {
namespace {

// The default record exactly as "settings.json" holds it.
constexpr std::string_view DEFAULT_FILE = R"({
  "hotkey": {
    "vk": 162,
    "vk2": 91,
    "toggle": false
  },
  "model": null,
  "stt_threads": null,
  "restore_delay_ms": 500,
  "cleanup": {
    "level": "rules",
    "remove_fillers": true,
    "spoken_punctuation": true,
    "format_times": true,
    "strip_typographic_dashes": true
  },
  "primary_language": "English",
  "secondary_language": null,
  "bidi_isolation": true,
  "history_enabled": true,
  "cpu_benchmark_ms": null,
  "gpu_backend": null,
  "byo": {
    "cleanup": false,
    "stt": false,
    "timeout_ms": 30000
  },
  "first_run_done": true,
  "instant_capture": false,
  "pill": {
    "shows": "both",
    "scale_percent": 125
  },
  "theme": "system",
  "ui_language": ""
})";

constexpr std::string_view DEFAULT_COMPACT =
    R"({"hotkey":{"vk":162,"vk2":91,"toggle":false},"model":null,"stt_threads":null,"restore_delay_ms":500,)"
    R"("cleanup":{"level":"rules","remove_fillers":true,"spoken_punctuation":true,"format_times":true,)"
    R"("strip_typographic_dashes":true},"primary_language":"English","secondary_language":null,)"
    R"("bidi_isolation":true,"history_enabled":true,"cpu_benchmark_ms":null,"gpu_backend":null,)"
    R"("byo":{"cleanup":false,"stt":false,"timeout_ms":30000},"first_run_done":true,"instant_capture":false,)"
    R"("pill":{"shows":"both","scale_percent":125},"theme":"system","ui_language":""})";

// Reads text the way a caller holding a parsed value does: equal keys collapse to the later one.
std::expected<Settings, std::string> from_parsed_value(std::string_view text) {
  auto value = parse_json(text, DuplicateKeys::LastWins);
  if (!value) return std::unexpected(value.error());
  return settings_from_value(*value);
}

std::string write(const Settings& settings, JsonLayout layout) {
  auto text = settings_to_json(settings, layout);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

TEST(SettingsJson, WritesTheDefaultRecordWholeInBothLayouts) {
  EXPECT_EQ(write(default_settings(), JsonLayout::Pretty), DEFAULT_FILE);
  EXPECT_EQ(write(default_settings(), JsonLayout::Compact), DEFAULT_COMPACT);

  auto read_back = parse_settings_json(DEFAULT_FILE);
  ASSERT_TRUE(read_back.has_value()) << read_back.error();
  EXPECT_EQ(*read_back, default_settings());
  EXPECT_EQ(write(*read_back, JsonLayout::Pretty), DEFAULT_FILE);
}

TEST(SettingsJson, ARecordWithEveryMemberSetReadsBackUnchanged) {
  const Settings settings{
      .hotkey = {.vk = 65, .vk2 = 16, .toggle = true},
      .model = "my \"best\"\tmod\xC3\xA8le\x01.bin",
      .stt_threads = -4,
      .restore_delay_ms = 0,
      .cleanup = {.level = CleanupLevel::LocalLlm,
                  .remove_fillers = false,
                  .spoken_punctuation = false,
                  .format_times = false,
                  .strip_typographic_dashes = false},
      .primary_language = Language::Urdu,
      .secondary_language = Language::English,
      .bidi_isolation = false,
      .history_enabled = false,
      .cpu_benchmark_ms = 18446744073709551615u,
      .gpu_backend = "",
      .byo = {.cleanup = true, .stt = true, .timeout_ms = 1},
      .first_run_done = false,
      .instant_capture = true,
      .pill = {.shows = PillShows::Hidden, .scale_percent = 255},
      .theme = Theme::Dark,
      .ui_language = "ar",
  };
  const std::string pretty = write(settings, JsonLayout::Pretty);
  // Only the quotation mark and control characters are escaped; the non-ASCII letter stays UTF-8.
  EXPECT_NE(pretty.find(R"("model": "my \"best\"\tmod)" "\xC3\xA8" R"(le\u0001.bin",)"), std::string::npos) << pretty;
  for (const std::string& text : {pretty, write(settings, JsonLayout::Compact)}) {
    EXPECT_EQ(parse_settings_json(text), settings) << text;
    EXPECT_EQ(from_parsed_value(text), settings) << text;
  }
}

TEST(SettingsJson, ReadsLenientlyMissingKeysUnknownKeysAndTheArrayForm) {
  const struct {
    std::string text;
    std::function<void(Settings&)> change;
  } cases[] = {
      {"{}", [](Settings&) {}},
      {" [ ] ", [](Settings&) {}},
      // A stored hotkey without vk2 is a one-key hotkey, unlike a record without a hotkey.
      {R"({"hotkey": {"vk": 65}})", [](Settings& s) { s.hotkey = {.vk = 65, .vk2 = {}, .toggle = false}; }},
      {R"({"hotkey": [65]})", [](Settings& s) { s.hotkey = {.vk = 65, .vk2 = {}, .toggle = false}; }},
      {R"({"hotkey": {"toggle": true, "vk": 0, "vk2": null}})",
       [](Settings& s) { s.hotkey = {.vk = 0, .vk2 = {}, .toggle = true}; }},
      {R"({"model": null, "secondary_language": null, "cpu_benchmark_ms": null})", [](Settings&) {}},
      {R"({"model": "", "stt_threads": -1, "ui_language": "xx"})",
       [](Settings& s) {
         s.model = "";
         s.stt_threads = -1;
         s.ui_language = "xx";
       }},
      {R"({"pill": {"scale_percent": 200}, "restore_delay_ms": 18446744073709551615})",
       [](Settings& s) {
         s.pill.scale_percent = 200;
         s.restore_delay_ms = 18446744073709551615u;
       }},
      {R"({"primary_language": "Urdu", "theme": {"dark": null}, "secondary_language": {"Hindi": null}})",
       [](Settings& s) {
         s.primary_language = Language::Urdu;
         s.theme = Theme::Dark;
         s.secondary_language = Language::Hindi;
       }},
      {R"({"languages": {"languages": ["Urdu", 5]}, "Theme": 3, "extra": [{"x": -1.5}], "first_run_done": false})",
       [](Settings& s) { s.first_run_done = false; }},
      {R"([{"vk": 65}, "ggml-small.bin"])",
       [](Settings& s) {
         s.hotkey = {.vk = 65, .vk2 = {}, .toggle = false};
         s.model = "ggml-small.bin";
       }},
      {R"([[65, 91, true], null, 4, 0, ["byo", false], "French", "Arabic", false, false, 7, "CPU",
           [true, true, 1], false, true, ["wave", 50], "light", "es"])",
       [](Settings& s) {
         s.hotkey = {.vk = 65, .vk2 = 91, .toggle = true};
         s.stt_threads = 4;
         s.restore_delay_ms = 0;
         s.cleanup.level = CleanupLevel::Byo;
         s.cleanup.remove_fillers = false;
         s.primary_language = Language::French;
         s.secondary_language = Language::Arabic;
         s.bidi_isolation = false;
         s.history_enabled = false;
         s.cpu_benchmark_ms = 7;
         s.gpu_backend = "CPU";
         s.byo = {.cleanup = true, .stt = true, .timeout_ms = 1};
         s.first_run_done = false;
         s.instant_capture = true;
         s.pill = {.shows = PillShows::Wave, .scale_percent = 50};
         s.theme = Theme::Light;
         s.ui_language = "es";
       }},
  };
  for (const auto& c : cases) {
    Settings expected = default_settings();
    c.change(expected);
    EXPECT_EQ(parse_settings_json(c.text), expected) << c.text;
    EXPECT_EQ(from_parsed_value(c.text), expected) << c.text;
  }
}

TEST(SettingsJson, RefusesWrongValuesWithTheirExactTexts) {
  const struct {
    std::string text;
    std::string error;  // as read from a parsed value
    int column;         // where the fault is, as read straight from the text (all on line 1)
    std::string text_error = "";  // when the text reader names the fault differently
  } cases[] = {
      {R"(5)",
       R"(invalid type: integer `5`, expected struct Settings)", 1},
      {R"("settings")",
       R"(invalid type: string "settings", expected struct Settings)", 1},
      {R"({"bidi_isolation": null})",
       R"(invalid type: null, expected a boolean)", 20},
      {R"({"history_enabled": 1})",
       R"(invalid type: integer `1`, expected a boolean)", 21},
      {R"({"byo": {"stt": "yes"}})",
       R"(invalid type: string "yes", expected a boolean)", 17},
      {R"({"restore_delay_ms": 500.0})",
       R"(invalid type: floating point `500.0`, expected u64)", 22},
      {R"({"restore_delay_ms": 5e2})",
       R"(invalid type: floating point `500.0`, expected u64)", 22},
      {R"({"restore_delay_ms": -1})",
       R"(invalid value: integer `-1`, expected u64)", 22},
      {R"({"byo": {"timeout_ms": 18446744073709551616}})",
       R"(invalid value: integer `18446744073709551616`, expected u64)", 24},
      {R"({"cpu_benchmark_ms": true})",
       R"(invalid type: boolean `true`, expected u64)", 22},
      {R"({"pill": {"scale_percent": 256}})",
       R"(invalid value: integer `256`, expected u8)", 28},
      {R"({"pill": ["wave", -1]})",
       R"(invalid value: integer `-1`, expected u8)", 19},
      {R"({"hotkey": {"vk": 4294967296}})",
       R"(invalid value: integer `4294967296`, expected u32)", 19},
      {R"({"hotkey": {"vk2": -1}})",
       R"(invalid value: integer `-1`, expected u32)", 20},
      {R"({"hotkey": {"vk": "65"}})",
       R"(invalid type: string "65", expected u32)", 19},
      {R"({"stt_threads": 2147483648})",
       R"(invalid value: integer `2147483648`, expected i32)", 17},
      {R"({"stt_threads": 1.5})",
       R"(invalid type: floating point `1.5`, expected i32)", 17},
      {R"({"model": 7})",
       R"(invalid type: integer `7`, expected a string)", 11},
      {R"({"ui_language": null})",
       R"(invalid type: null, expected a string)", 17},
      {R"({"gpu_backend": []})",
       R"(invalid type: sequence, expected a string)", 17},
      {R"({"hotkey": null})",
       R"(invalid type: null, expected struct HotkeySetting)", 12},
      {R"({"cleanup": "rules"})",
       R"(invalid type: string "rules", expected struct CleanupSetting)", 13},
      {R"({"pill": true})",
       R"(invalid type: boolean `true`, expected struct PillSetting)", 10},
      {R"({"byo": 1})",
       R"(invalid type: integer `1`, expected struct ByoSetting)", 9},
      {R"({"theme": "Dark"})",
       R"(unknown variant `Dark`, expected one of `dark`, `light`, `system`)", 11},
      {R"({"primary_language": "urdu"})",
       R"(unknown variant `urdu`, expected one of `English`, `Spanish`, `French`, `Arabic`, `Hindi`, `Urdu`, `Bengali`)", 22},
      {R"({"pill": {"shows": "none"}})",
       R"(unknown variant `none`, expected one of `wave`, `language`, `both`, `hidden`)", 20},
      {R"({"cleanup": ["llm"]})",
       R"(unknown variant `llm`, expected one of `rules`, `local_llm`, `byo`)", 14},
      {R"({"theme": {"dim": null}})",
       R"(unknown variant `dim`, expected one of `dark`, `light`, `system`)", 12},
      {R"({"theme": {"dark": null, "light": null}})",
       R"(invalid value: map, expected map with a single key)", 11},
      {R"({"theme": {"dark": 1}})",
       R"(invalid type: integer `1`, expected unit variant)", 20},
      {R"({"theme": null})",
       R"(invalid type: null, expected string or map)", 11, "expected value"},
      {R"({"secondary_language": 3})",
       R"(invalid type: integer `3`, expected string or map)", 24, "expected value"},
      {R"([[], null, null, 500, [], "English", null, true, true, null, null, [], true, false, [], "system", "", 0])",
       R"(invalid length 18, expected fewer elements in array)", 103, "trailing characters"},
      {R"({"hotkey": [1, 2, true, 4]})",
       R"(invalid length 4, expected fewer elements in array)", 25, "trailing characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_parsed_value(c.text).error_or(""), c.error) << c.text;
    const std::string text_error =
        std::format("{} at line 1 column {}", c.text_error.empty() ? c.error : c.text_error, c.column);
    EXPECT_EQ(parse_settings_json(c.text).error_or(""), text_error) << c.text;
  }
}

TEST(SettingsJson, ARepeatedKeyFailsOnlyWhenReadStraightFromTheText) {
  const std::string text = "{\n  \"theme\": \"dark\",\n  \"theme\": \"light\"\n}";
  EXPECT_EQ(parse_settings_json(text).error_or(""), "duplicate field `theme` at line 3 column 3");
  auto settings = from_parsed_value(text);
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->theme, Theme::Light);

  EXPECT_EQ(parse_settings_json(R"({"hotkey": {"vk": 1, "vk": 1}})").error_or(""),
            "duplicate field `vk` at line 1 column 22");
  EXPECT_EQ(parse_settings_json("{} {}").error_or(""), "trailing characters at line 1 column 4");
}

TEST(SettingsJson, ReadsTheLanguageListOfOlderFiles) {
  auto read = [](std::string_view text) { return languages_from_value(*parse_json(text, DuplicateKeys::LastWins)); };
  EXPECT_EQ(read(R"(["Urdu", "English", "Urdu"])"),
            (std::vector<Language>{Language::Urdu, Language::English, Language::Urdu}));
  EXPECT_EQ(read("[]"), std::vector<Language>{});
  EXPECT_EQ(read(R"("Urdu")").error_or(""), R"(invalid type: string "Urdu", expected a sequence)");
  EXPECT_EQ(read(R"({"languages": []})").error_or(""), "invalid type: map, expected a sequence");
  EXPECT_EQ(read(R"(["English", "klingon"])").error_or(""),
            "unknown variant `klingon`, expected one of `English`, `Spanish`, `French`, `Arabic`, `Hindi`, `Urdu`, "
            "`Bengali`");
}

TEST(SettingsJson, WritingRefusesTextThatIsNotUtf8) {
  Settings settings = default_settings();
  settings.gpu_backend = "\xFF";
  auto text = settings_to_json(settings, JsonLayout::Pretty);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("invalid UTF-8"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace sprelo
