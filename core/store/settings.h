#pragma once
// The user's settings: one plain record with four sub-records, and the default
// of every member. Each part of the program holds its own copy; nothing here is
// shared or locked. The record's JSON form is in core/settings_json.h.

#include <cstdint>
#include <optional>
#include <string>

#include "core/text/languages.h"

namespace sprelo {

// Colour theme of the settings window and the pill; System follows Windows.
enum class Theme : std::uint8_t { Dark, Light, System };

// What the pill shows while recording: the input-level wave, the language tag,
// both, or no pill at all.
enum class PillShows : std::uint8_t { Wave, Language, Both, Hidden };

// Whether a language model repairs the text after the rules pass: Rules alone,
// or also the local language-model server, or the user's own chat endpoint.
enum class CleanupLevel : std::uint8_t { Rules, LocalLlm, Byo };

// The dictation hotkey as Windows virtual-key codes. These member defaults are
// those of a stored hotkey object; a record without a hotkey gets the chord in
// Settings below.
struct HotkeySetting {
  std::uint32_t vk = 162;            // the (first) key; 162 is left Ctrl
  std::optional<std::uint32_t> vk2;  // the second key of a chord; none means a one-key hotkey
  bool toggle = false;               // false: hold to talk; true: one press starts, the next stops

  bool operator==(const HotkeySetting&) const = default;
};

struct CleanupSetting {
  CleanupLevel level = CleanupLevel::Rules;
  bool remove_fillers = true;
  bool spoken_punctuation = true;
  bool format_times = true;
  bool strip_typographic_dashes = true;

  bool operator==(const CleanupSetting&) const = default;
};

struct PillSetting {
  PillShows shows = PillShows::Both;
  // Stored and read unchanged; the pill is sized only through pill_scale_percent.
  std::uint8_t scale_percent = 125;

  bool operator==(const PillSetting&) const = default;
};

// Use of the user's own endpoints; the endpoints themselves are in the credential store.
struct ByoSetting {
  bool cleanup = false;
  bool stt = false;
  std::uint64_t timeout_ms = 30000;

  bool operator==(const ByoSetting&) const = default;
};

// Members in declaration order, which is the key order of the JSON form.
struct Settings {
  HotkeySetting hotkey{.vk = 162, .vk2 = 91, .toggle = false};  // left Ctrl + left Windows key
  std::optional<std::string> model;  // file name of the pinned speech model; none chooses automatically
  std::optional<std::int32_t> stt_threads;  // none: chosen when the engine starts
  std::uint64_t restore_delay_ms = 500;     // between a paste and restoring the clipboard
  CleanupSetting cleanup;
  Language primary_language = Language::English;
  std::optional<Language> secondary_language;  // dictated on Shift + hotkey
  bool bidi_isolation = true;
  bool history_enabled = true;
  std::optional<std::uint64_t> cpu_benchmark_ms;  // none: not measured yet
  std::optional<std::string> gpu_backend;         // as reported at the last model load
  ByoSetting byo;
  bool first_run_done = true;
  bool instant_capture = false;
  PillSetting pill;
  Theme theme = Theme::System;
  std::string ui_language;  // "en", "es", ...; empty follows the Windows display language

  bool operator==(const Settings&) const = default;
};

// The record in which every member has its default.
Settings default_settings();

// The pill's size in percent: scale_percent clamped to 50..150.
std::uint8_t pill_scale_percent(const PillSetting& pill);

}  // namespace sprelo
