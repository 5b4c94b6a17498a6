#pragma once
// What the program says when WebView2, which draws its windows, fails: the
// log line of each failed step with its code, and the message shown when
// the settings window or the manual cannot open because the runtime is
// missing or broken.
// Such a failure is never fatal: the tray and dictation go on.

#include <cstdint>
#include <string>
#include <string_view>

namespace sprelo {

// Where the user gets the runtime.
inline constexpr std::string_view WEBVIEW2_RUNTIME_URL = "https://developer.microsoft.com/microsoft-edge/webview2/";

// An HRESULT as written in the log and the message: "0x80070002".
std::string hresult_text(std::uint32_t code);

// "webview: {step} failed with {code}", then ": {detail}" when there is one.
std::string webview_failure_line(std::string_view step, std::uint32_t code, std::string_view detail);

// The message, in the interface language, for a runtime that is missing or
// failed with `code` when the window labelled `window` was asked for: it
// names the manual for "manual" and the settings window for any other.
std::string webview_unavailable_message(std::string_view window, std::uint32_t code);

}  // namespace sprelo
