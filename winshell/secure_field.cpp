#include "winshell/secure_field.h"

#include "core/text/ascii.h"

namespace sprelo {

std::string_view secure_field_status_name(SecureFieldStatus status) {
  switch (status) {
    case SecureFieldStatus::Detected:
      return "Detected";
    case SecureFieldStatus::NotDetected:
      return "NotDetected";
    case SecureFieldStatus::Unknown:
      break;
  }
  return "Unknown";
}

bool is_password_edit_control(std::string_view class_name, std::uint32_t style) {
  constexpr std::string_view RICH_EDIT = "richedit";
  const bool edit_class = equals_ignoring_ascii_case(class_name, "edit") ||
                          (class_name.size() >= RICH_EDIT.size() &&
                           equals_ignoring_ascii_case(class_name.substr(0, RICH_EDIT.size()), RICH_EDIT));
  return edit_class && (style & EDIT_PASSWORD_STYLE) != 0;
}

SecureFieldDetector::SecureFieldDetector(Desktop& desktop)
    : desktop_(desktop), uia_([&desktop] { return desktop.open_focus_automation(); }) {}

SecureFieldStatus SecureFieldDetector::secure_field_status(std::chrono::milliseconds budget) {
  const auto focus = desktop_.focused_control();
  if (focus && focus->class_name && is_password_edit_control(*focus->class_name, focus->style)) {
    return SecureFieldStatus::Detected;
  }
  switch (uia_.uia_focus_query(budget)) {
    case UiaAnswer::Password:
      return SecureFieldStatus::Detected;
    case UiaAnswer::NotPassword:
      return SecureFieldStatus::NotDetected;
    case UiaAnswer::Unknown:
      break;
  }
  return SecureFieldStatus::Unknown;
}

}  // namespace sprelo
