#pragma once
// Whether the control with the keyboard focus is a password field, so that
// nothing is recorded over one and nothing is pasted or typed into one. A
// standard edit or rich-edit box with the password style is recognised at
// once from its class and style; anything else is asked of UI Automation,
// within the time the caller can spare.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "winshell/desktop.h"
#include "winshell/uia_worker.h"

namespace sprelo {

// Only Detected stops a recording or a delivery; Unknown lets them go on.
enum class SecureFieldStatus : std::uint8_t { Detected = 0, NotDetected = 1, Unknown = 2 };

// "Detected", "NotDetected" or "Unknown", as log lines write the status.
std::string_view secure_field_status_name(SecureFieldStatus status);

// The edit-control password style (ES_PASSWORD).
inline constexpr std::uint32_t EDIT_PASSWORD_STYLE = 0x20;

// A class named "edit" or starting with "richedit" (ASCII case folded) that
// has the password style.
bool is_password_edit_control(std::string_view class_name, std::uint32_t style);

// Answers for the focused control of the desktop. One instance serves the
// whole process; its UI Automation worker starts on the first question that
// needs it.
class SecureFieldDetector {
 public:
  explicit SecureFieldDetector(Desktop& desktop);

  // Blocks for at most the budget plus the cost of the class test.
  SecureFieldStatus secure_field_status(std::chrono::milliseconds budget);

 private:
  Desktop& desktop_;
  UiaFocusWorker uia_;
};

}  // namespace sprelo
