// The Store's rate-and-review dialog through the Windows Runtime class
// "Windows.Services.Store.StoreContext", reached with our own declarations of
// the few interfaces it takes (their IIDs and vtable order are those of the
// Windows metadata); the runtime's functions are looked up in combase.dll, so
// the program also starts where there is no Windows Runtime.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <unknwn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <format>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "core/store/data_dir.h"
#include "winshell/store_rating.h"
#include "winshell/win32/system_message.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

using HStringHandle = void*;

// IInspectable: IUnknown and three methods none of these calls use.
struct Inspectable : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HStringHandle* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int* level) = 0;
};

// Windows.Services.Store.IStoreContextStatics
constexpr IID IID_STORE_CONTEXT_STATICS = {
    0x9C06EE5F, 0x15C0, 0x4E72, {0x93, 0x30, 0xD6, 0x19, 0x1C, 0xEB, 0xD1, 0x9C}};
struct StoreContextStatics : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE GetDefault(Inspectable** context) = 0;
};

// Windows.Services.Store.IStoreContext4
constexpr IID IID_STORE_CONTEXT4 = {0xAF9C6F69, 0xBEA1, 0x4BF4, {0x8E, 0x74, 0xAE, 0x03, 0xE2, 0x06, 0xC6, 0xB0}};
struct StoreRateAndReviewResult : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_ExtendedError(HRESULT* error) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExtendedJsonData(HStringHandle* json) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WasUpdated(std::uint8_t* updated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(std::int32_t* status) = 0;
};
// Windows.Foundation.IAsyncOperation<StoreRateAndReviewResult>
struct RateAndReviewOperation : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(StoreRateAndReviewResult** result) = 0;
};
struct StoreContext4 : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE RequestRateAndReviewAppAsync(RateAndReviewOperation** operation) = 0;
};

// Windows.Foundation.IAsyncInfo
constexpr IID IID_ASYNC_INFO = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct AsyncInfo : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(std::uint32_t* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(std::int32_t* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
constexpr std::int32_t ASYNC_STARTED = 0;
constexpr std::int32_t ASYNC_COMPLETED = 1;

// IInitializeWithWindow: ties a runtime object's UI to a desktop window.
constexpr IID IID_INITIALIZE_WITH_WINDOW = {
    0x3E68D4BD, 0x7135, 0x4D10, {0x80, 0x18, 0x9F, 0xB6, 0xD9, 0xF3, 0x3F, 0xA1}};
struct InitializeWithWindow : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(HWND window) = 0;
};

constexpr int RO_INIT_MULTITHREADED = 1;
constexpr std::chrono::milliseconds POLL_STEP{50};

// Releases a COM pointer when it goes out of scope.
template <typename T>
struct Held {
  T* pointer = nullptr;
  ~Held() {
    if (pointer != nullptr) pointer->Release();
  }
  T* operator->() const { return pointer; }
  T** out() { return &pointer; }
};

// The Windows Runtime functions of combase.dll.
struct Runtime {
  HRESULT(WINAPI* initialize)(int type) = nullptr;
  void(WINAPI* uninitialize)() = nullptr;
  HRESULT(WINAPI* activation_factory)(HStringHandle class_id, REFIID iid, void** factory) = nullptr;
  HRESULT(WINAPI* create_string)(const wchar_t* text, UINT32 length, HStringHandle* string) = nullptr;
  HRESULT(WINAPI* delete_string)(HStringHandle string) = nullptr;

  static std::optional<Runtime> load() {
    HMODULE combase = LoadLibraryW(L"combase.dll");
    if (combase == nullptr) return std::nullopt;
    Runtime runtime;
    const auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          reinterpret_cast<void*>(GetProcAddress(combase, name)));
      return function != nullptr;
    };
    if (!find(runtime.initialize, "RoInitialize") || !find(runtime.uninitialize, "RoUninitialize") ||
        !find(runtime.activation_factory, "RoGetActivationFactory") ||
        !find(runtime.create_string, "WindowsCreateString") || !find(runtime.delete_string, "WindowsDeleteString")) {
      return std::nullopt;
    }
    return runtime;
  }
};

std::string unreachable(HRESULT code) {
  return std::format("the Store could not be reached ({})", system_message(static_cast<std::uint32_t>(code)));
}

// Steps 2 to 5 of the request, on a thread that has joined the runtime.
std::expected<std::uint32_t, std::string> rate_and_review(const Runtime& runtime, HWND owner) {
  static constexpr wchar_t CLASS_NAME[] = L"Windows.Services.Store.StoreContext";
  HStringHandle class_id = nullptr;
  HRESULT result = runtime.create_string(CLASS_NAME, static_cast<UINT32>(std::size(CLASS_NAME) - 1), &class_id);
  if (FAILED(result)) return std::unexpected(unreachable(result));
  Held<StoreContextStatics> statics;
  result = runtime.activation_factory(class_id, IID_STORE_CONTEXT_STATICS, reinterpret_cast<void**>(statics.out()));
  runtime.delete_string(class_id);
  if (FAILED(result)) return std::unexpected(unreachable(result));

  Held<Inspectable> context;
  if (result = statics->GetDefault(context.out()); FAILED(result)) return std::unexpected(unreachable(result));
  if (owner != nullptr) {
    Held<InitializeWithWindow> with_window;
    result = context->QueryInterface(IID_INITIALIZE_WITH_WINDOW, reinterpret_cast<void**>(with_window.out()));
    if (SUCCEEDED(result) && with_window.pointer == nullptr) result = E_POINTER;
    if (SUCCEEDED(result)) result = with_window->Initialize(owner);
    if (FAILED(result)) return std::unexpected(unreachable(result));
  }
  Held<StoreContext4> context4;
  result = context->QueryInterface(IID_STORE_CONTEXT4, reinterpret_cast<void**>(context4.out()));
  if (FAILED(result)) return std::unexpected(unreachable(result));
  Held<RateAndReviewOperation> operation;
  result = context4->RequestRateAndReviewAppAsync(operation.out());
  if (FAILED(result)) return std::unexpected(unreachable(result));

  // The user may keep the dialog open for as long as they like.
  Held<AsyncInfo> info;
  result = operation->QueryInterface(IID_ASYNC_INFO, reinterpret_cast<void**>(info.out()));
  if (FAILED(result)) return std::unexpected(unreachable(result));
  std::int32_t status = ASYNC_STARTED;
  while (SUCCEEDED(result = info->get_Status(&status)) && status == ASYNC_STARTED) {
    std::this_thread::sleep_for(POLL_STEP);
  }
  if (FAILED(result)) return std::unexpected(unreachable(result));
  if (status != ASYNC_COMPLETED) {
    HRESULT error = E_FAIL;
    info->get_ErrorCode(&error);
    return std::unexpected(unreachable(FAILED(error) ? error : E_ABORT));
  }
  Held<StoreRateAndReviewResult> review;
  if (result = operation->GetResults(review.out()); FAILED(result)) return std::unexpected(unreachable(result));
  std::int32_t answer = 0;
  if (result = review->get_Status(&answer); FAILED(result)) return std::unexpected(unreachable(result));
  return answer < 0 ? 3u : std::min(static_cast<std::uint32_t>(answer), 3u);
}

class Win32StoreRating final : public StoreRating {
 public:
  std::expected<std::uint32_t, std::string> request_rate_and_review(WindowHandle owner) override {
    if (!package_family_name()) return std::unexpected(std::string(STORE_NOT_PACKAGED));
    const auto runtime = Runtime::load();
    if (!runtime) return std::unexpected(unreachable(REGDB_E_CLASSNOTREG));
    const HRESULT joined = runtime->initialize(RO_INIT_MULTITHREADED);
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) return std::unexpected(unreachable(joined));
    auto answer = rate_and_review(*runtime, to_hwnd(owner));
    if (SUCCEEDED(joined)) runtime->uninitialize();
    return answer;
  }

  std::expected<void, std::string> open_link(std::string_view link) override {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::unexpected(system_message(GetLastError()));
    const std::wstring program = std::wstring(folder, length) + L"\\explorer.exe";
    std::wstring command_line = L"explorer.exe \"" + to_wide(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return std::unexpected(system_message(GetLastError()));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }
};

}  // namespace

std::unique_ptr<StoreRating> system_store_rating() { return std::make_unique<Win32StoreRating>(); }

}  // namespace sprelo
