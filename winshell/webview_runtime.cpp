#include "winshell/webview_runtime.h"

#include <format>

#include "core/i18n/strings.h"
#include "winshell/web_shell.h"

namespace sprelo {

std::string hresult_text(std::uint32_t code) { return std::format("0x{:08X}", code); }

std::string webview_failure_line(std::string_view step, std::uint32_t code, std::string_view detail) {
  std::string line = std::format("webview: {} failed with {}", step, hresult_text(code));
  if (!detail.empty()) line += std::format(": {}", detail);
  return line;
}

std::string webview_unavailable_message(std::string_view window, std::uint32_t code) {
  const Placeholders args{{"error", hresult_text(code)}, {"url", std::string(WEBVIEW2_RUNTIME_URL)}};
  if (window == MANUAL_WINDOW) {
    return translate_with("webview.unavailable_manual",
                          "The user manual cannot open: the Microsoft Edge WebView2 Runtime that draws it is "
                          "missing or failed to start (error {error}).\n\nDictation and the tray icon keep working. "
                          "Install the WebView2 Runtime from {url}, then open the manual again.",
                          args);
  }
  return translate_with("webview.unavailable",
                        "The settings window cannot open: the Microsoft Edge WebView2 Runtime that draws it is "
                        "missing or failed to start (error {error}).\n\nDictation and the tray icon keep working. "
                        "Install the WebView2 Runtime from {url}, then open the settings again.",
                        args);
}

}  // namespace sprelo
