#pragma once
// Questions and messages shown outside the web pages: message boxes without
// an owner window, always brought to the front and kept on top. The calling
// thread waits until the user has answered.

#include <memory>
#include <string_view>

namespace sprelo {

class Dialogs {
 public:
  enum class Icon { Information, Error, Question, Warning };

  virtual ~Dialogs() = default;
  // A Yes/No question; anything but Yes (also a box that could not be
  // shown) counts as No.
  virtual bool ask_yes_no(std::string_view caption, std::string_view text, Icon icon = Icon::Question) = 0;
  // A message with an OK button.
  virtual void tell(std::string_view caption, std::string_view text, Icon icon) = 0;
};

// Message boxes on Windows; elsewhere a stand-in that answers every question No.
std::unique_ptr<Dialogs> system_dialogs();

}  // namespace sprelo
