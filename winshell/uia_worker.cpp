#include "winshell/uia_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace sprelo {
namespace {

// Room for the one answer to one question. The asker and the worker each hold
// it; an answer that comes after the asker gave up is simply never read.
struct Reply {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<UiaAnswer> answer;

  void send(UiaAnswer value) {
    {
      std::lock_guard lock(mutex);
      answer = value;
    }
    answered.notify_all();
  }
};

}  // namespace

// The request channel between the askers and the worker.
struct UiaFocusWorker::Requests {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::shared_ptr<Reply>> queue;
  bool senders_closed = false;  // the owner is gone: the worker ends
  bool receiver_gone = false;   // the worker has ended: every send fails
  // The owner's opener, until the owner is gone. It may use what the owner
  // holds (the desktop), so it is called only under this lock, which the
  // owner's end takes to drop it: a worker that starts late creates nothing.
  std::mutex opener_mutex;
  Opener open;

  std::unique_ptr<FocusAutomation> open_automation() {
    std::lock_guard lock(opener_mutex);
    return open ? open() : nullptr;
  }

  bool send(std::shared_ptr<Reply> reply) {
    {
      std::lock_guard lock(mutex);
      if (receiver_gone) return false;
      queue.push_back(std::move(reply));
    }
    arrived.notify_one();
    return true;
  }

  // The next question, or nothing once the senders have closed.
  std::shared_ptr<Reply> receive() {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return senders_closed || !queue.empty(); });
    if (queue.empty()) return nullptr;
    auto reply = std::move(queue.front());
    queue.pop_front();
    return reply;
  }

  // Waits for a creation of UI Automation under way, never for an answer.
  void close_senders() {
    {
      std::lock_guard lock(opener_mutex);
      open = nullptr;
    }
    {
      std::lock_guard lock(mutex);
      senders_closed = true;
    }
    arrived.notify_all();
  }

  // The worker ends: questions still queued are answered Unknown at once
  // instead of waiting out their budgets, and later ones fail to send.
  void close_receiver() {
    std::deque<std::shared_ptr<Reply>> pending;
    {
      std::lock_guard lock(mutex);
      receiver_gone = true;
      pending.swap(queue);
    }
    for (const auto& reply : pending) reply->send(UiaAnswer::Unknown);
  }
};

namespace {

UiaAnswer ask(FocusAutomation& automation) {
  const auto is_password = automation.focused_is_password();
  if (!is_password) return UiaAnswer::Unknown;
  return *is_password ? UiaAnswer::Password : UiaAnswer::NotPassword;
}

}  // namespace

void UiaFocusWorker::uia_worker_main(const std::shared_ptr<Requests>& requests) {
  if (auto automation = requests->open_automation()) {
    while (const auto reply = requests->receive()) reply->send(ask(*automation));
  }
  requests->close_receiver();
}

UiaFocusWorker::UiaFocusWorker(Opener open) : open_(std::move(open)) {}

UiaFocusWorker::~UiaFocusWorker() {
  if (uia_requests_) uia_requests_->close_senders();
}

void UiaFocusWorker::start_uia_worker() {
  auto requests = std::make_shared<Requests>();
  requests->open = std::move(open_);
  try {
    std::thread worker([requests] { uia_worker_main(requests); });
    pthread_setname_np(worker.native_handle(), "sprelo-uia");
    worker.detach();
  } catch (const std::system_error&) {
    return;  // no worker: every question answers Unknown at once
  }
  uia_requests_ = std::move(requests);
}

UiaAnswer UiaFocusWorker::uia_focus_query(std::chrono::milliseconds budget) {
  std::call_once(started_, [this] { start_uia_worker(); });
  if (!uia_requests_) return UiaAnswer::Unknown;
  const auto reply = std::make_shared<Reply>();
  if (!uia_requests_->send(reply)) return UiaAnswer::Unknown;
  std::unique_lock lock(reply->mutex);
  if (!reply->answered.wait_for(lock, budget, [&] { return reply->answer.has_value(); })) return UiaAnswer::Unknown;
  return *reply->answer;
}

}  // namespace sprelo
