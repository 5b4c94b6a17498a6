#pragma once
// Questions and messages shown outside the web pages: message boxes without
// an owner window, always brought to the front and kept on top. The calling
// thread waits until the user has answered.

#include <string_view>

namespace sprelo {

class Dialogs {
 public:
  enum class Icon { Information, Error, Question };

  virtual ~Dialogs() = default;
  // A Yes/No question; anything but Yes (also a box that could not be
  // shown) counts as No.
  virtual bool ask_yes_no(std::string_view caption, std::string_view text) = 0;
  // A message with an OK button.
  virtual void tell(std::string_view caption, std::string_view text, Icon icon) = 0;
};

}  // namespace sprelo
