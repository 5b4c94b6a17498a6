#pragma once
// A web shell and message boxes for the tests of the tray and the windows:
// the shell keeps its windows, tray menu, tooltip and icon in memory, runs
// work for the main thread when the test says so, and records every event,
// exit and window operation; the message boxes answer as scripted.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winshell/dialogs.h"
#include "winshell/web_shell.h"

namespace sprelo::testing {

class WebShellDouble final : public WebShell {
 public:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };
  struct Window {
    WindowSpec spec;
    std::string address;
    bool raised = false;
  };

  void emit(std::string_view event, std::string_view json_payload) override {
    events.push_back({std::string(event), std::string(json_payload)});
  }
  void run_on_main_thread(std::function<void()> task) override { queued.push_back(std::move(task)); }
  void exit(int code) override { exit_codes.push_back(code); }

  bool has_window(std::string_view label) override { return windows.contains(std::string(label)); }
  bool build_window(const WindowSpec& spec) override {
    if (refuse_windows) return false;
    windows[spec.label] = {.spec = spec, .address = "https://sprelo.localhost/" + spec.page, .raised = false};
    built.push_back(spec);
    return true;
  }
  bool raise_window(std::string_view label) override { return operate(label, "raise", [](Window& w) { w.raised = true; }); }
  std::optional<std::string> window_address(std::string_view label) override {
    const auto found = windows.find(std::string(label));
    if (found == windows.end()) return std::nullopt;
    return found->second.address;
  }
  bool navigate_window(std::string_view label, std::string_view address) override {
    return operate(label, "navigate " + std::string(address), [&](Window& w) { w.address = address; });
  }
  bool set_window_title(std::string_view label, std::string_view title) override {
    return operate(label, "title " + std::string(title), [&](Window& w) { w.spec.title = title; });
  }
  bool run_window_script(std::string_view label, std::string_view script) override {
    return operate(label, "script " + std::string(script), [](Window&) {});
  }
  void set_window_closed_handler(std::function<void(std::string_view)> handler) override {
    closed_handler = std::move(handler);
  }
  std::optional<WindowHandle> native_window(std::string_view label) override {
    const auto found = native_handles.find(std::string(label));
    if (found == native_handles.end()) return std::nullopt;
    return found->second;
  }

  std::optional<std::string> set_tray_menu(std::span<const TrayMenuEntry> entries) override {
    if (menu_refusal) return menu_refusal;
    menu.assign(entries.begin(), entries.end());
    ++menus_set;
    return std::nullopt;
  }
  void set_tray_tooltip(std::string_view text) override { tooltip = text; }
  void set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) override {
    icon.assign(rgba.begin(), rgba.end());
    icon_side = n;
  }
  void set_tray_handlers(std::function<void(std::string_view)> on_menu,
                         std::function<void(const TrayIconEvent&)> on_icon) override {
    menu_handler = std::move(on_menu);
    icon_handler = std::move(on_icon);
  }

  // Runs what was handed to the main thread, in order, until nothing is left.
  void run_queued() {
    while (!queued.empty()) {
      auto task = std::move(queued.front());
      queued.erase(queued.begin());
      task();
    }
  }

  // Texts of the menu entries, a separator as "-", a check as "[x] " or "[ ] " before its text.
  std::vector<std::string> menu_lines() const {
    std::vector<std::string> lines;
    for (const TrayMenuEntry& entry : menu) {
      switch (entry.kind) {
        case TrayMenuEntry::Kind::Separator: lines.emplace_back("-"); break;
        case TrayMenuEntry::Kind::Check: lines.push_back((entry.checked ? "[x] " : "[ ] ") + entry.text); break;
        default: lines.push_back(entry.text); break;
      }
    }
    return lines;
  }

  std::vector<Event> events;
  std::vector<std::function<void()>> queued;
  std::vector<int> exit_codes;
  std::map<std::string, Window> windows;
  std::vector<WindowSpec> built;
  std::vector<std::string> operations;  // "label: operation" of every operation on an existing window
  std::map<std::string, WindowHandle> native_handles;
  bool refuse_windows = false;
  std::function<void(std::string_view)> closed_handler;

  std::vector<TrayMenuEntry> menu;
  int menus_set = 0;
  std::optional<std::string> menu_refusal;
  std::string tooltip;
  std::vector<std::uint8_t> icon;
  std::uint32_t icon_side = 0;
  std::function<void(std::string_view)> menu_handler;
  std::function<void(const TrayIconEvent&)> icon_handler;

 private:
  template <typename Change>
  bool operate(std::string_view label, const std::string& what, Change change) {
    const auto found = windows.find(std::string(label));
    if (found == windows.end()) return false;
    operations.push_back(std::string(label) + ": " + what);
    change(found->second);
    return true;
  }
};

// Yes/No questions answered as scripted (No by default), each question recorded.
class DialogsDouble final : public Dialogs {
 public:
  bool ask_yes_no(std::string_view caption, std::string_view text, Icon) override {
    questions.push_back(std::string(caption) + " | " + std::string(text));
    return answer_yes;
  }
  void tell(std::string_view caption, std::string_view text, Icon) override {
    messages.push_back(std::string(caption) + " | " + std::string(text));
  }

  bool answer_yes = false;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
};

}  // namespace sprelo::testing
