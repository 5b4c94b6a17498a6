#include "winshell/hook_thread.h"

#include <format>
#include <future>
#include <utility>

namespace sprelo {
namespace {

std::string install_failure_line(std::string_view reason) {
  return std::format("hotkey: SetWindowsHookExW failed ({}), no hotkey will ever fire", reason);
}

}  // namespace

HookThread::HookThread(std::shared_ptr<KeyboardHook> hook, std::unique_ptr<KeyState> keys, HotkeyState& state)
    : hook_(std::move(hook)), keys_(std::move(keys)), state_(state) {}

HookThread::~HookThread() { stop_hook_thread(*this); }

void HookThread::on_key_edge(const KeyEdge& edge) { on_hotkey_edge(state_, edge, *keys_); }

std::unique_ptr<HookThread> spawn_hook_thread(std::shared_ptr<KeyboardHook> hook, std::unique_ptr<KeyState> keys,
                                              HotkeyTarget& target, const HotkeySetting& hotkey, HotkeyState& state) {
  state.target_window = &target;
  set_hotkey(state, hotkey);
  auto thread = std::make_unique<HookThread>(std::move(hook), std::move(keys), state);

  std::promise<HookStartReport> handshake;
  std::future<HookStartReport> report = handshake.get_future();
  thread->hook_->start(*thread, std::move(handshake));
  try {
    const HookStartReport started = report.get();
    state.priority_raised = started.priority_raised;
    if (started.install_error) thread->install_failure_ = install_failure_line(*started.install_error);
  } catch (const std::future_error&) {
    thread->install_failure_ = install_failure_line("the hook thread ended without a report");
  }
  if (!thread->install_failure_) state.hook_thread = thread->hook_;
  return thread;
}

ReinstallResult reinstall_hook(HookThread& thread, std::chrono::milliseconds wait) {
  auto reply = std::make_unique<ReinstallReply>();
  std::future<bool> answer = reply->get_future();
  if (!thread.hook_->post_reinstall(std::move(reply))) return ReinstallResult::NoAnswer;
  if (answer.wait_for(wait) != std::future_status::ready) return ReinstallResult::NoAnswer;
  try {
    return answer.get() ? ReinstallResult::Installed : ReinstallResult::InstallFailed;
  } catch (const std::future_error&) {
    return ReinstallResult::NoAnswer;  // the thread ended with the request unanswered
  }
}

void stop_hook_thread(HookThread& thread) {
  if (thread.stopped_) return;
  thread.stopped_ = true;
  // The page's edges find no thread from now on.
  std::shared_ptr<KeyboardHook> running = thread.hook_;
  thread.state_.hook_thread.compare_exchange_strong(running, nullptr);
  thread.hook_->stop();
}

bool post_synthetic_key(std::uint32_t vk, bool down, HotkeyState& state) {
  const std::shared_ptr<KeyboardHook> hook = state.hook_thread.load();
  return hook != nullptr && hook->post_synthetic_key(vk, down);
}

std::string_view reinstall_result_word(ReinstallResult result) {
  switch (result) {
    case ReinstallResult::InstallFailed: return "install FAILED, old hook kept";
    case ReinstallResult::Installed: return "ok";
    case ReinstallResult::NoAnswer: return "hook thread did not answer";
  }
  return "hook thread did not answer";
}

std::string hook_reinstalled_line(ReinstallResult result, bool priority_raised) {
  return std::format("hotkey: hook reinstalled after settings save ({}; priority raised = {})",
                     reinstall_result_word(result), priority_raised);
}

}  // namespace sprelo
