// The desktop's facts from Win32: the foreground window and its process's
// image name and integrity level, the focus window of the foreground thread,
// and UI Automation through COM in the asking thread's multi-threaded
// apartment.

#include "winshell/desktop.h"

#include <windows.h>
#include <uiautomationclient.h>

#include <array>
#include <vector>

#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

constexpr DWORD IMAGE_PATH_UNITS = 1024;
constexpr int CLASS_NAME_UNITS = 256;

static_assert(SECURITY_MANDATORY_MEDIUM_RID == MEDIUM_INTEGRITY);
static_assert(SECURITY_MANDATORY_HIGH_RID == HIGH_INTEGRITY);

// A handle closed with the object.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The last sub-authority of the token's mandatory label.
std::optional<std::uint32_t> token_integrity_level(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size < sizeof(TOKEN_MANDATORY_LABEL)) return std::nullopt;
  // Held in pointer-sized units: the label starts with a pointer.
  std::vector<std::uintptr_t> buffer((size + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t));
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
  const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  if (sid == nullptr || !IsValidSid(sid)) return std::nullopt;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::nullopt;
  return static_cast<std::uint32_t>(*GetSidSubAuthority(sid, count - 1u));
}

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

  // Limited query access is granted even for an elevated process, so a
  // process running above us can still be told apart.
  std::optional<std::uint32_t> process_integrity_level(std::uint32_t process_id) override {
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (process.get() == nullptr) return std::nullopt;
    HANDLE token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return std::nullopt;
    const OwnedHandle owned_token(token);
    return token_integrity_level(token);
  }
};

}  // namespace

std::unique_ptr<Desktop> system_desktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace sprelo
