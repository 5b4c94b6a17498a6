#include "winshell/standin/recording_web_shell.h"

#include <utility>

namespace sprelo {

bool RecordingWebShell::emit(std::string_view event, std::string_view json_payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::string(json_payload)});
  return true;
}

void RecordingWebShell::run_on_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(task));
  }
  queued_.notify_one();
}

void RecordingWebShell::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
    queue_.emplace_back(ExitRequest{code});
  }
  queued_.notify_one();
}

void RecordingWebShell::close_last_window() {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(ExitRequest{std::nullopt});
  }
  queued_.notify_one();
}

int RecordingWebShell::run_event_loop(const RunEventHandler& on_run_event) {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (auto* task = std::get_if<std::function<void()>>(&item)) {
      (*task)();
      continue;
    }
    const ExitRequest& request = std::get<ExitRequest>(item);
    if (on_run_event(request)) return request.code.value_or(0);
  }
}

std::size_t RecordingWebShell::run_pending() {
  std::deque<Item> due;
  {
    std::lock_guard lock(mutex_);
    std::deque<Item> kept;
    for (Item& item : queue_) (std::holds_alternative<ExitRequest>(item) ? kept : due).push_back(std::move(item));
    queue_ = std::move(kept);
  }
  for (Item& item : due) std::get<std::function<void()>>(item)();
  return due.size();
}

bool RecordingWebShell::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

bool RecordingWebShell::build_window(const WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  if (refuse_windows_ || windows_.contains(spec.label)) return false;
  windows_.emplace(spec.label,
                   Window{.spec = spec, .address = spec.page, .raised = 0, .scripts = {}, .native = std::nullopt});
  return true;
}

bool RecordingWebShell::raise_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  ++found->second.raised;
  return true;
}

std::optional<std::string> RecordingWebShell::window_address(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.address;
}

bool RecordingWebShell::navigate_window(std::string_view label, std::string_view address) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  found->second.address = address;
  return true;
}

bool RecordingWebShell::set_window_title(std::string_view label, std::string_view title) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  found->second.spec.title = title;
  return true;
}

bool RecordingWebShell::run_window_script(std::string_view label, std::string_view script) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  found->second.scripts.emplace_back(script);
  return true;
}

void RecordingWebShell::set_window_closed_handler(std::function<void(std::string_view label)> handler) {
  std::lock_guard lock(mutex_);
  window_closed_ = std::move(handler);
}

// A window has a native handle only when a test gave it one.
std::optional<WindowHandle> RecordingWebShell::native_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.native;
}

bool RecordingWebShell::set_native_window(std::string_view label, WindowHandle handle) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  found->second.native = handle;
  return true;
}

void RecordingWebShell::refuse_windows() {
  std::lock_guard lock(mutex_);
  refuse_windows_ = true;
}

void RecordingWebShell::close_window(std::string_view label) {
  std::function<void(std::string_view)> closed;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    windows_.erase(found);
    closed = window_closed_;
  }
  if (closed) closed(label);
}

std::optional<TrayMenuRefusal> RecordingWebShell::set_tray_menu(std::span<const TrayMenuEntry> entries) {
  std::lock_guard lock(mutex_);
  if (tray_menu_refusal_) return tray_menu_refusal_;
  tray_menu_.assign(entries.begin(), entries.end());
  return std::nullopt;
}

void RecordingWebShell::refuse_tray_menu(TrayMenuRefusal refusal) {
  std::lock_guard lock(mutex_);
  tray_menu_refusal_ = std::move(refusal);
}

std::optional<std::string> RecordingWebShell::set_tray_tooltip(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (tray_tooltip_refusal_) return tray_tooltip_refusal_;
  tray_tooltip_ = text;
  return std::nullopt;
}

void RecordingWebShell::refuse_tray_tooltip(std::string error) {
  std::lock_guard lock(mutex_);
  tray_tooltip_refusal_ = std::move(error);
}

void RecordingWebShell::set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) {
  std::lock_guard lock(mutex_);
  tray_icon_pixels_.assign(rgba.begin(), rgba.end());
  tray_icon_size_ = n;
  tray_shows_app_icon_ = false;
}

bool RecordingWebShell::set_tray_app_icon() {
  std::lock_guard lock(mutex_);
  if (!has_app_icon_) return false;
  tray_icon_pixels_.clear();
  tray_icon_size_ = 0;
  tray_shows_app_icon_ = true;
  return true;
}

void RecordingWebShell::drop_app_icon() {
  std::lock_guard lock(mutex_);
  has_app_icon_ = false;
}

void RecordingWebShell::set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                                          std::function<void(const TrayIconEvent&)> on_icon) {
  std::lock_guard lock(mutex_);
  tray_menu_handler_ = std::move(on_menu);
  tray_icon_handler_ = std::move(on_icon);
}

bool RecordingWebShell::choose_tray_entry(std::string_view id) {
  std::function<void(std::string_view)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = tray_menu_handler_;
  }
  if (!handler) return false;
  handler(id);
  return true;
}

bool RecordingWebShell::touch_tray_icon(const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = tray_icon_handler_;
  }
  if (!handler) return false;
  handler(event);
  return true;
}

std::vector<RecordingWebShell::Event> RecordingWebShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<int> RecordingWebShell::exit_codes() const {
  std::lock_guard lock(mutex_);
  return exit_codes_;
}

std::optional<RecordingWebShell::Window> RecordingWebShell::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

std::vector<TrayMenuEntry> RecordingWebShell::tray_menu() const {
  std::lock_guard lock(mutex_);
  return tray_menu_;
}

std::string RecordingWebShell::tray_tooltip() const {
  std::lock_guard lock(mutex_);
  return tray_tooltip_;
}

std::uint32_t RecordingWebShell::tray_icon_size() const {
  std::lock_guard lock(mutex_);
  return tray_icon_size_;
}

std::vector<std::uint8_t> RecordingWebShell::tray_icon_pixels() const {
  std::lock_guard lock(mutex_);
  return tray_icon_pixels_;
}

bool RecordingWebShell::tray_shows_app_icon() const {
  std::lock_guard lock(mutex_);
  return tray_shows_app_icon_;
}

}  // namespace sprelo
