// The pill's window: a layered, topmost tool window that is never activated,
// so it takes neither the focus nor keyboard input and stays off the taskbar.
// Its pixels are put on it whole with UpdateLayeredWindow. Its window
// procedure is also where the program hears of a change of the colour theme.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "winshell/pill_geometry.h"
#include "winshell/surface.h"

namespace sprelo {
namespace {

constexpr wchar_t OVERLAY_CLASS[] = L"sprelo_overlay";
constexpr wchar_t OVERLAY_TITLE[] = L"Sprelo";
constexpr DWORD OVERLAY_EX_STYLE = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
// The most units of a setting-change text that are read.
constexpr std::size_t SETTING_TEXT_UNITS = 64;

ScreenMetrics read_primary_screen() {
  ScreenMetrics screen{.width = GetSystemMetrics(SM_CXSCREEN), .height = GetSystemMetrics(SM_CYSCREEN),
                       .work_area_bottom = std::nullopt};
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) screen.work_area_bottom = work.bottom;
  return screen;
}

class OverlayWindow final : public Surface {
 public:
  explicit OverlayWindow(HWND window) : window_(window) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~OverlayWindow() override {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  ScreenMetrics primary_screen() override { return read_primary_screen(); }
  std::uint32_t dpi() override { return GetDpiForWindow(window_); }

  void move_to(const PixelRect& rect) override {
    SetWindowPos(window_, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void place_topmost(const PixelRect& rect) override {
    SetWindowPos(window_, HWND_TOPMOST, rect.x, rect.y, rect.width, rect.height, SWP_NOACTIVATE);
  }
  void show() override { ShowWindow(window_, SW_SHOWNOACTIVATE); }
  void hide() override { ShowWindow(window_, SW_HIDE); }

  PixelSize client_size() override {
    RECT client{};
    GetClientRect(window_, &client);
    return {.width = client.right - client.left, .height = client.bottom - client.top};
  }

  void present(const Canvas& canvas, std::uint8_t opacity) override {
    const std::int32_t width = canvas.width();
    const std::int32_t height = canvas.height();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down, as the canvas holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr) return;
    // Premultiplied blue, green, red and alpha: what per-pixel alpha wants.
    const auto pixels = canvas.pixels();
    std::memcpy(bits, pixels.data(), pixels.size());
    HDC memory = CreateCompatibleDC(nullptr);
    if (memory != nullptr) {
      HGDIOBJ previous = SelectObject(memory, section);
      SIZE size{width, height};
      POINT source{0, 0};
      BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
      UpdateLayeredWindow(window_, nullptr, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA);
      SelectObject(memory, previous);
      DeleteDC(memory);
    }
    DeleteObject(section);
  }

  void listen_for_colour_theme_change(std::function<void()> listener) override { listener_ = std::move(listener); }

  void on_setting_change(const char16_t* text) {
    if (names_colour_theme_change(text) && listener_) listener_();
  }

 private:
  HWND window_;
  std::function<void()> listener_;
};

LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE && lparam != 0) {
    // A copy of at most 64 units: a longer text can't be the one we listen for.
    const auto* text = reinterpret_cast<const wchar_t*>(lparam);
    char16_t copy[SETTING_TEXT_UNITS + 1] = {};
    for (std::size_t i = 0; i < SETTING_TEXT_UNITS && text[i] != L'\0'; ++i) copy[i] = static_cast<char16_t>(text[i]);
    if (auto* overlay = reinterpret_cast<OverlayWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      overlay->on_setting_change(copy);
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<Surface> open_overlay_surface() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW overlay_class{};
  overlay_class.cbSize = sizeof(overlay_class);
  overlay_class.lpfnWndProc = overlay_wnd_proc;
  overlay_class.hInstance = instance;
  overlay_class.lpszClassName = OVERLAY_CLASS;
  // Fails harmlessly when the class is registered already.
  RegisterClassExW(&overlay_class);
  const PixelRect at = created_overlay_rect(read_primary_screen());
  HWND window = CreateWindowExW(OVERLAY_EX_STYLE, OVERLAY_CLASS, OVERLAY_TITLE, WS_POPUP, at.x, at.y, at.width,
                                at.height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;
  return std::make_unique<OverlayWindow>(window);
}

}  // namespace sprelo
