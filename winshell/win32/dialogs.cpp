// Message boxes without an owner window, brought to the front and kept on top
// so that a question from the tray or a start-up refusal is never hidden
// behind the window the user was working in.

#include "winshell/dialogs.h"

#include <windows.h>

#include <memory>

#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

UINT icon_flag(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::Information:
      return MB_ICONINFORMATION;
    case Dialogs::Icon::Error:
      return MB_ICONERROR;
    case Dialogs::Icon::Question:
      return MB_ICONQUESTION;
    case Dialogs::Icon::Warning:
      return MB_ICONWARNING;
  }
  return 0;
}

int show(std::string_view caption, std::string_view text, UINT buttons, Dialogs::Icon icon) {
  const std::wstring wide_caption = to_wide(caption);
  const std::wstring wide_text = to_wide(text);
  return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(),
                     buttons | icon_flag(icon) | MB_SETFOREGROUND | MB_TOPMOST);
}

class MessageBoxDialogs final : public Dialogs {
 public:
  bool ask_yes_no(std::string_view caption, std::string_view text, Icon icon) override {
    return show(caption, text, MB_YESNO, icon) == IDYES;
  }
  void tell(std::string_view caption, std::string_view text, Icon icon) override {
    show(caption, text, MB_OK, icon);
  }
};

}  // namespace

std::unique_ptr<Dialogs> system_dialogs() { return std::make_unique<MessageBoxDialogs>(); }

}  // namespace sprelo
