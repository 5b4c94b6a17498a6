#include "winshell/standin/keyboard_hook.h"

#include <utility>
#include <vector>

namespace sprelo {

StandinKeyboardHook::StandinKeyboardHook(StandinHookFaults faults) : faults_(std::move(faults)) {}

StandinKeyboardHook::~StandinKeyboardHook() { stop(); }

void StandinKeyboardHook::start(KeyEdgeSink& sink, std::promise<HookStartReport> handshake) {
  {
    std::lock_guard lock(mutex_);
    running_ = !faults_.install_error;
  }
  thread_ = std::thread([this, &sink, handshake = std::move(handshake)]() mutable { run(sink, std::move(handshake)); });
}

bool StandinKeyboardHook::post_reinstall(std::unique_ptr<ReinstallReply> reply) { return post(std::move(reply)); }

bool StandinKeyboardHook::post_synthetic_key(std::uint32_t vk, bool down) {
  return post(KeyEdge{.vk = vk, .down = down, .synthetic = true});
}

bool StandinKeyboardHook::see(const KeyEdge& edge) { return post(edge); }

void StandinKeyboardHook::stop() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool StandinKeyboardHook::post(Request request) {
  {
    std::lock_guard lock(mutex_);
    if (!running_ || quit_) return false;
    requests_.push_back(std::move(request));
  }
  woken_.notify_all();
  return true;
}

void StandinKeyboardHook::run(KeyEdgeSink& sink, std::promise<HookStartReport> handshake) {
  handshake.set_value({.priority_raised = false, .install_error = faults_.install_error});
  if (faults_.install_error) return;

  // Requests left unanswered on purpose; dropped with the thread, so their
  // askers see the channel closed.
  std::vector<std::unique_ptr<ReinstallReply>> unanswered;
  std::unique_lock lock(mutex_);
  while (true) {
    woken_.wait(lock, [this] { return quit_ || !requests_.empty(); });
    if (quit_) break;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    lock.unlock();
    if (const KeyEdge* edge = std::get_if<KeyEdge>(&request)) {
      sink.on_key_edge(*edge);
    } else {
      auto& reply = std::get<std::unique_ptr<ReinstallReply>>(request);
      if (faults_.reinstall_unanswered) {
        unanswered.push_back(std::move(reply));
      } else {
        reply->set_value(!faults_.reinstall_fails);
      }
    }
    lock.lock();
  }
}

}  // namespace sprelo
