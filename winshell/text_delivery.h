#pragma once
// Dictated text delivered into the application in front, as if the user had
// typed it. It is pasted: the user's clipboard is saved, the text goes on the
// clipboard marked to stay out of clipboard history, the cloud clipboard and
// clipboard monitors, Ctrl+V is sent, and after a pause the user's clipboard
// comes back unless another program changed it meanwhile. When the paste
// cannot be done the text is typed as Unicode key events instead, except into
// targets that only take pasted text. Nothing ever goes into a password field.
// Every call ends in an outcome whose detail records each step for the log.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.h"
#include "winshell/clipboard.h"
#include "winshell/foreground.h"
#include "winshell/key_input.h"
#include "winshell/key_state.h"
#include "winshell/secure_field.h"

namespace sprelo {

struct InjectOptions {
  std::uint64_t restore_delay_ms = 0;  // between the paste chord and the restore
  std::uint64_t type_chunk = 32;       // UTF-16 units per batch of typed events (two events each)
  std::uint64_t type_gap_ms = 1;       // pause after each batch of typed events
};

enum class InjectMethod : std::uint8_t { Paste, Type };

// "Paste" or "Type", as the log writes the method.
std::string_view inject_method_name(InjectMethod method);

struct InjectOutcome {
  std::string detail;
  bool ok = false;  // delivered: every paste or typed event was accepted, or the text was empty
  InjectMethod via = InjectMethod::Paste;
  bool refused = false;  // not delivered because the focused control is a password field

  bool operator==(const InjectOutcome&) const = default;
};

// The secure-field budget before a delivery.
inline constexpr std::chrono::milliseconds DELIVERY_SECURE_FIELD_BUDGET{100};

// Delivers dictated text; one instance serves the process, on the runtime
// thread, one call at a time.
class TextDelivery {
 public:
  TextDelivery(Clipboard& clipboard, KeyInput& keys, KeyState& keyboard, SecureFieldDetector& secure_field,
               Sleeper sleep = sleep_on_this_thread);

  // Delivers the text (UTF-8) into the target; blocks for the whole delivery,
  // the restore delay included.
  InjectOutcome inject_text(std::string_view text, const ForegroundInfo& target, const InjectOptions& options);

 private:
  struct Attempt {
    std::string detail;
    bool ok = false;
  };

  Attempt paste(std::string_view text, const InjectOptions& options);
  Attempt type(std::string_view text, const InjectOptions& options);
  std::string release_held_modifiers();
  const std::vector<ClipboardFormat>& privacy_formats();

  Clipboard& clipboard_;
  KeyInput& keys_;
  KeyState& keyboard_;
  SecureFieldDetector& secure_field_;
  Sleeper sleep_;
  std::once_flag privacy_registered_;
  std::vector<ClipboardFormat> privacy_formats_;
};

}  // namespace sprelo
