#pragma once
// The page host's stand-ins that tell the test what the program did, as lines
// on the standard output: the pill, message boxes, what reached the window in
// front, and the diagnostic log as it grows; and the desktop's window in front. One lock keeps lines whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "app/runtime/runtime_pill.h"
#include "core/text/utf16.h"
#include "winshell/clipboard.h"
#include "winshell/desktop.h"
#include "winshell/dialogs.h"
#include "winshell/key_input.h"
#include "winshell/key_state.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/scripted_dialogs.h"
#include "winshell/standin/standin_desktop.h"

namespace sprelo::page_host {

inline std::mutex& output_lock() {
  static std::mutex lock;
  return lock;
}

// Text from a page as part of one output line: a backslash and every control
// character written as an escape ("\\", "\n", "\x1b"), so that no text can
// end the line and forge the lines after it.
inline std::string one_line(std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// One line on the standard output, flushed at once.
inline void say(std::string_view line) {
  std::lock_guard lock(output_lock());
  std::cout << line << std::endl;
}

// "pill listening {badge}[ {detail}][ amber]", "pill notice {text}", "pill hidden".
class PrintingPill final : public RuntimePill {
 public:
  std::expected<void, std::string> open() override { return {}; }
  void show_listening(const ListeningPill& pill) override {
    std::string line = "pill listening " + pill.badge;
    if (!pill.detail.empty()) line += " " + pill.detail;
    if (pill.external) line += " amber";
    say(line);
  }
  void set_level(float) override {}
  void show_notice(std::string text) override { say("pill notice " + text); }
  void hide() override { say("pill hidden"); }
};

// Message boxes answered by the script ("answer yes|no" on the input), each
// shown as "question {caption}: {text}" or "message {caption}: {text}".
class PrintingDialogs final : public Dialogs {
 public:
  bool ask_yes_no(std::string_view caption, std::string_view text, Icon icon) override {
    say(std::string("question ") + std::string(caption) + ": " + std::string(text));
    return script.ask_yes_no(caption, text, icon);
  }
  void tell(std::string_view caption, std::string_view text, Icon icon) override {
    say(std::string("message ") + std::string(caption) + ": " + std::string(text));
    script.tell(caption, text, icon);
  }

  ScriptedDialogs script;
};

// The keyboard of the window in front: a paste (Ctrl+V) shows the clipboard's
// text and typed characters show themselves, as "delivered {text}".
class DeliveredKeys final : public KeyInput {
 public:
  DeliveredKeys(Clipboard& clipboard, StandinKeyState& keyboard) : clipboard_(clipboard) {
    recorder_.keyboard = &keyboard;
  }

  std::uint32_t send(std::span<const KeyEvent> events) override {
    std::u16string typed;
    bool pasted = false;
    for (const KeyEvent& event : events) {
      if (event.unicode && !event.key_up) typed.push_back(static_cast<char16_t>(event.scan));
      if (!event.unicode && !event.key_up && event.virtual_key == 'V') pasted = true;
    }
    if (pasted) say("delivered " + clipboard_text());
    if (!typed.empty()) say("delivered " + utf8_from_utf16(typed));
    return recorder_.send(events);
  }

 private:
  std::string clipboard_text() {
    if (!clipboard_.open()) return {};
    auto bytes = clipboard_.read(CLIPBOARD_UNICODE_TEXT, 1 << 20);
    clipboard_.close();
    if (!bytes) return {};
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
      units.push_back(static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
    }
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    return utf8_from_utf16(units);
  }

  Clipboard& clipboard_;
  RecordingKeyInput recorder_;
};

// The desktop with one window in front: the settings window, or another
// program's, switched from the input thread while the runtime reads it.
class FrontDesktop final : public Desktop {
 public:
  static constexpr WindowHandle SETTINGS_WINDOW{0x5150};
  static constexpr WindowHandle OTHER_WINDOW{0x1001};
  static constexpr std::uint32_t OTHER_PROCESS = 4242;

  void put_in_front(bool other) { other_in_front_ = other; }

  WindowHandle foreground_window() override { return other_in_front_ ? OTHER_WINDOW : SETTINGS_WINDOW; }
  std::uint32_t window_process_id(WindowHandle window) override {
    if (window == OTHER_WINDOW) return OTHER_PROCESS;
    return window == SETTINGS_WINDOW ? own_process_ : 0;
  }
  std::optional<std::string> process_image_path(std::uint32_t process_id) override {
    if (process_id == OTHER_PROCESS) return "C:\\Program Files\\Writer\\writer.exe";
    return std::nullopt;
  }
  std::optional<FocusedControl> focused_control() override { return std::nullopt; }
  std::unique_ptr<FocusAutomation> open_focus_automation() override { return nullptr; }
  std::uint32_t own_process_id() override { return own_process_; }
  std::optional<std::uint32_t> process_integrity_level(std::uint32_t) override { return MEDIUM_INTEGRITY; }

 private:
  std::atomic<bool> other_in_front_{false};
  const std::uint32_t own_process_ = StandinDesktop().own_process;
};

// The hook thread's view of the one stand-in keyboard.
class SharedKeys final : public KeyState {
 public:
  explicit SharedKeys(StandinKeyState& keys) : keys_(keys) {}
  bool is_down(std::uint32_t vk) override { return keys_.is_down(vk); }

 private:
  StandinKeyState& keys_;
};

// Shows each line added to the diagnostic log as "log {message}", its time
// stamp left out; starts over when the file is cleared or moved aside.
class LogTail {
 public:
  explicit LogTail(std::filesystem::path path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~LogTail() {
    stop_ = true;
    thread_.join();
  }
  LogTail(const LogTail&) = delete;
  LogTail& operator=(const LogTail&) = delete;

 private:
  void run() {
    std::uintmax_t offset = 0;
    std::string partial;
    while (!stop_) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(path_, error);
      if (!error && size < offset) {
        offset = 0;
        partial.clear();
      }
      if (!error && size > offset) {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string added(size - offset, '\0');
        in.read(added.data(), static_cast<std::streamsize>(added.size()));
        added.resize(static_cast<std::size_t>(in.gcount()));
        offset += added.size();
        partial += added;
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
          const std::string line = partial.substr(0, end);
          const std::size_t stamp_end = line.find("] ");
          say("log " + (stamp_end == std::string::npos ? line : line.substr(stamp_end + 2)));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace sprelo::page_host
