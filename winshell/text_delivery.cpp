#include "winshell/text_delivery.h"

#include <algorithm>
#include <array>
#include <format>

#include "core/text/utf16.h"
#include "winshell/clipboard_snapshot.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;

// Marks that keep the dictated text out of clipboard history, the cloud
// clipboard and clipboard monitors, each set to a 32-bit zero beside the text.
constexpr std::array<std::string_view, 3> PRIVACY_FORMAT_NAMES = {
    "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"};
constexpr std::array<std::uint8_t, 4> PRIVACY_FORMAT_VALUE{};

struct Modifier {
  std::uint16_t virtual_key;
  std::string_view name;
};

// Modifiers still held when delivery starts would turn the paste chord or the
// typed characters into shortcuts, so they are released first.
constexpr std::array<Modifier, 8> MODIFIERS = {{
    {0xA2, "lctrl"},
    {0xA3, "rctrl"},
    {0xA0, "lshift"},
    {0xA1, "rshift"},
    {0xA4, "lalt"},
    {0xA5, "ralt"},
    {0x5B, "lwin"},
    {0x5C, "rwin"},
}};

constexpr std::uint16_t VK_LEFT_CONTROL = 0xA2;
constexpr std::uint16_t VK_V = 0x56;
constexpr std::array<KeyEvent, 4> PASTE_CHORD = {{
    {.virtual_key = VK_LEFT_CONTROL},
    {.virtual_key = VK_V},
    {.virtual_key = VK_V, .key_up = true},
    {.virtual_key = VK_LEFT_CONTROL, .key_up = true},
}};

constexpr milliseconds MODIFIER_RELEASE_PAUSE{30};
constexpr milliseconds BEFORE_PASTE_PAUSE{10};

// The clipboard form of the text: UTF-16 little-endian with a terminating NUL.
std::vector<std::uint8_t> clipboard_text_bytes(std::string_view text) {
  std::u16string units = utf16_from_utf8(text);
  units += u'\0';
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// Typed line breaks and tabs would act as Enter and Tab keys in the target,
// so each becomes a space; every UTF-16 unit (both halves of a surrogate
// pair too) is one key down and one key up.
std::vector<KeyEvent> typed_key_events(std::string_view text) {
  std::string flat(text);
  std::ranges::replace_if(flat, [](char c) { return c == '\n' || c == '\t' || c == '\r'; }, ' ');
  std::vector<KeyEvent> events;
  for (const char16_t unit : utf16_from_utf8(flat)) {
    events.push_back({.scan = unit, .unicode = true});
    events.push_back({.scan = unit, .key_up = true, .unicode = true});
  }
  return events;
}

}  // namespace

std::string_view inject_method_name(InjectMethod method) { return method == InjectMethod::Paste ? "Paste" : "Type"; }

TextDelivery::TextDelivery(Clipboard& clipboard, KeyInput& keys, KeyState& keyboard,
                           SecureFieldDetector& secure_field, Sleeper sleep)
    : clipboard_(clipboard), keys_(keys), keyboard_(keyboard), secure_field_(secure_field), sleep_(std::move(sleep)) {}

InjectOutcome TextDelivery::inject_text(std::string_view text, const ForegroundInfo& target,
                                        const InjectOptions& options) {
  if (text.empty()) return {.detail = "empty-text no-op", .ok = true, .via = InjectMethod::Paste, .refused = false};
  const auto status = secure_field_.secure_field_status(DELIVERY_SECURE_FIELD_BUDGET);
  if (status == SecureFieldStatus::Detected) {
    return {.detail = std::format("refused: {} secure field (B5.4)", secure_field_status_name(status)),
            .ok = false,
            .via = InjectMethod::Paste,
            .refused = true};
  }
  auto pasted = paste(text, options);
  if (pasted.ok) return {.detail = std::move(pasted.detail), .ok = true, .via = InjectMethod::Paste, .refused = false};
  if (is_notepad_exe(target)) {
    return {.detail = pasted.detail + " (target is paste-only; typing fallback suppressed)",
            .ok = false,
            .via = InjectMethod::Paste,
            .refused = false};
  }
  const auto typed = type(text, options);
  return {.detail = std::format("paste failed [{}]; fallback {}", pasted.detail, typed.detail),
          .ok = typed.ok,
          .via = InjectMethod::Type,
          .refused = false};
}

TextDelivery::Attempt TextDelivery::paste(std::string_view text, const InjectOptions& options) {
  const auto read_open = open_clipboard_with_retry(clipboard_, sleep_);
  if (!read_open.opened) return {.detail = "clipboard open (read) exhausted retries", .ok = false};
  const auto snapshot = save_open_clipboard(clipboard_);
  clipboard_.close();
  if (!snapshot) return {.detail = "clipboard too large to save", .ok = false};

  const auto write_open = open_clipboard_with_retry(clipboard_, sleep_);
  if (!write_open.opened) return {.detail = "clipboard set failed", .ok = false};
  clipboard_.empty();
  if (!clipboard_.set(CLIPBOARD_UNICODE_TEXT, clipboard_text_bytes(text))) {
    // The user's clipboard is already gone: it goes back while the clipboard
    // is still ours, before any other program can see it empty.
    const auto restore = put_back_open_clipboard(clipboard_, *snapshot);
    clipboard_.close();
    return {.detail = std::format("clipboard set failed restore={}", restore), .ok = false};
  }
  const auto exclusions = std::ranges::count_if(
      privacy_formats(), [&](ClipboardFormat format) { return clipboard_.set(format, PRIVACY_FORMAT_VALUE); });
  clipboard_.close();

  const auto our_sequence = clipboard_.sequence_number();
  const auto released = release_held_modifiers();
  sleep_(BEFORE_PASTE_PAUSE);
  const auto accepted = keys_.send(PASTE_CHORD);
  sleep_(milliseconds(options.restore_delay_ms));

  std::string_view restore = "skipped-externally-changed";
  if (clipboard_.sequence_number() == our_sequence) {
    if (open_clipboard_with_retry(clipboard_, sleep_).opened) {
      restore = put_back_open_clipboard(clipboard_, *snapshot);
      clipboard_.close();
    } else {
      restore = "restore-FAILED";
    }
  }
  return {.detail = std::format("paste chord={}/4 restore={} openRetries(r/w)={}/{} released=[{}] exclusions={}",
                                accepted, restore, read_open.failed_attempts, write_open.failed_attempts, released,
                                exclusions),
          .ok = accepted == PASTE_CHORD.size()};
}

TextDelivery::Attempt TextDelivery::type(std::string_view text, const InjectOptions& options) {
  const auto released = release_held_modifiers();
  const auto events = typed_key_events(text);
  const std::size_t units_per_call = std::min<std::uint64_t>(std::max<std::uint64_t>(options.type_chunk, 1),
                                                             events.size() / 2);
  std::size_t accepted = 0;
  for (std::size_t at = 0; at < events.size(); at += units_per_call * 2) {
    const auto batch = std::span(events).subspan(at, std::min(units_per_call * 2, events.size() - at));
    accepted += keys_.send(batch);
    if (options.type_gap_ms != 0) sleep_(milliseconds(options.type_gap_ms));
  }
  return {.detail = std::format("type events={}/{} chunk={}x2 gap={}ms released=[{}]", accepted, events.size(),
                                options.type_chunk, options.type_gap_ms, released),
          .ok = accepted == events.size()};
}

std::string TextDelivery::release_held_modifiers() {
  std::vector<KeyEvent> releases;
  std::string names;
  for (const auto& modifier : MODIFIERS) {
    if (!keyboard_.is_down(modifier.virtual_key)) continue;
    releases.push_back({.virtual_key = modifier.virtual_key, .key_up = true});
    if (!names.empty()) names += '+';
    names += modifier.name;
  }
  if (!releases.empty()) {
    keys_.send(releases);
    sleep_(MODIFIER_RELEASE_PAUSE);
  }
  return names;
}

const std::vector<ClipboardFormat>& TextDelivery::privacy_formats() {
  std::call_once(privacy_registered_, [this] {
    for (const auto name : PRIVACY_FORMAT_NAMES) {
      if (const auto format = clipboard_.register_format(name); format != 0) privacy_formats_.push_back(format);
    }
  });
  return privacy_formats_;
}

}  // namespace sprelo
