#pragma once
// Message boxes answered from a script, for Linux and the tests: every
// question and message is recorded, a question takes the next scripted answer
// (No when none is left), and a test may run work while a question is "on
// screen", as a modal message loop would let it.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "winshell/dialogs.h"

namespace sprelo {

class ScriptedDialogs final : public Dialogs {
 public:
  enum class Kind { Question, Message };
  struct Shown {
    Kind kind = Kind::Message;
    std::string caption;
    std::string text;
    Icon icon = Icon::Information;

    bool operator==(const Shown&) const = default;
  };

  bool ask_yes_no(std::string_view caption, std::string_view text, Icon icon) override;
  void tell(std::string_view caption, std::string_view text, Icon icon) override;

  // The answer to the next question not yet answered by the script.
  void answer_next(bool yes);
  // Runs `action` while the next question is on screen, before it is answered.
  void during_next_question(std::function<void()> action);

  std::vector<Shown> shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<bool> answers_;
  std::deque<std::function<void()>> during_;
  std::vector<Shown> shown_;
};

}  // namespace sprelo
