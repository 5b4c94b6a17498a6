#include "winshell/standin/scripted_store_rating.h"

namespace sprelo {

std::expected<std::uint32_t, std::string> ScriptedStoreRating::request_rate_and_review(WindowHandle owner) {
  std::lock_guard lock(mutex_);
  owners_.push_back(owner);
  return dialog_answer_;
}

std::expected<void, std::string> ScriptedStoreRating::open_link(std::string_view link) {
  std::lock_guard lock(mutex_);
  links_.emplace_back(link);
  return open_answer_;
}

void ScriptedStoreRating::answer_dialog(std::expected<std::uint32_t, std::string> answer) {
  std::lock_guard lock(mutex_);
  dialog_answer_ = std::move(answer);
}

void ScriptedStoreRating::answer_open(std::expected<void, std::string> answer) {
  std::lock_guard lock(mutex_);
  open_answer_ = std::move(answer);
}

std::vector<WindowHandle> ScriptedStoreRating::dialog_owners() const {
  std::lock_guard lock(mutex_);
  return owners_;
}

std::vector<std::string> ScriptedStoreRating::opened_links() const {
  std::lock_guard lock(mutex_);
  return links_;
}

}  // namespace sprelo
