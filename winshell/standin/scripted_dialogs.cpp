#include "winshell/standin/scripted_dialogs.h"

#include <utility>

namespace sprelo {

bool ScriptedDialogs::ask_yes_no(std::string_view caption, std::string_view text, Icon icon) {
  std::function<void()> during;
  {
    std::lock_guard lock(mutex_);
    shown_.push_back({Kind::Question, std::string(caption), std::string(text), icon});
    if (!during_.empty()) {
      during = std::move(during_.front());
      during_.pop_front();
    }
  }
  if (during) during();
  std::lock_guard lock(mutex_);
  if (answers_.empty()) return false;
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

void ScriptedDialogs::tell(std::string_view caption, std::string_view text, Icon icon) {
  std::lock_guard lock(mutex_);
  shown_.push_back({Kind::Message, std::string(caption), std::string(text), icon});
}

void ScriptedDialogs::answer_next(bool yes) {
  std::lock_guard lock(mutex_);
  answers_.push_back(yes);
}

void ScriptedDialogs::during_next_question(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  during_.push_back(std::move(action));
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace sprelo
