// The desktop's facts from Win32: the foreground window and its process's
// image name, the focus window of the foreground thread, and UI Automation
// through COM in the asking thread's multi-threaded apartment.

#include "winshell/desktop.h"

#include <windows.h>
#include <uiautomationclient.h>

#include <array>

#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

constexpr DWORD IMAGE_PATH_UNITS = 1024;
constexpr int CLASS_NAME_UNITS = 256;

class UiAutomation final : public FocusAutomation {
 public:
  explicit UiAutomation(IUIAutomation* automation) : automation_(automation) {}
  ~UiAutomation() override {
    automation_->Release();
    CoUninitialize();
  }
  UiAutomation(const UiAutomation&) = delete;
  UiAutomation& operator=(const UiAutomation&) = delete;

  std::optional<bool> focused_is_password() override {
    IUIAutomationElement* element = nullptr;
    if (FAILED(automation_->GetFocusedElement(&element)) || element == nullptr) return std::nullopt;
    BOOL is_password = FALSE;
    const HRESULT read = element->get_CurrentIsPassword(&is_password);
    element->Release();
    if (FAILED(read)) return std::nullopt;
    return is_password != FALSE;
  }

 private:
  IUIAutomation* automation_;
};

class Win32Desktop final : public Desktop {
 public:
  WindowHandle foreground_window() override { return to_window_handle(GetForegroundWindow()); }

  std::uint32_t window_process_id(WindowHandle window) override {
    DWORD process_id = 0;
    GetWindowThreadProcessId(to_hwnd(window), &process_id);
    return process_id;
  }

  std::optional<std::string> process_image_path(std::uint32_t process_id) override {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return std::nullopt;
    std::array<wchar_t, IMAGE_PATH_UNITS> path{};
    DWORD units = IMAGE_PATH_UNITS;
    const BOOL read = QueryFullProcessImageNameW(process, 0, path.data(), &units);
    CloseHandle(process);
    if (!read) return std::nullopt;
    return from_wide({path.data(), units});
  }

  std::optional<FocusedControl> focused_control() override {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(0, &info) || info.hwndFocus == nullptr) return std::nullopt;
    FocusedControl control;
    std::array<wchar_t, CLASS_NAME_UNITS> class_name{};
    const int units = GetClassNameW(info.hwndFocus, class_name.data(), CLASS_NAME_UNITS);
    if (units > 0) control.class_name = from_wide({class_name.data(), static_cast<std::size_t>(units)});
    control.style = static_cast<std::uint32_t>(GetWindowLongW(info.hwndFocus, GWL_STYLE));
    return control;
  }

  std::unique_ptr<FocusAutomation> open_focus_automation() override {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return nullptr;
    IUIAutomation* automation = nullptr;
    const HRESULT created = CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER,
                                             __uuidof(IUIAutomation), reinterpret_cast<void**>(&automation));
    if (FAILED(created) || automation == nullptr) {
      CoUninitialize();
      return nullptr;
    }
    return std::make_unique<UiAutomation>(automation);
  }

  std::uint32_t own_process_id() override { return GetCurrentProcessId(); }
};

}  // namespace

std::unique_ptr<Desktop> system_desktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace sprelo
