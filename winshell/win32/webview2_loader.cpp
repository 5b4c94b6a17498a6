/*
 * Finds a library that can create a WebView2 environment and starts the creation with it.
 * WebView2Loader.dll in the executable's folder is tried first. Only when that cannot be loaded is
 * the runtime located through its registration, under the machine key and then the user key, and
 * its internal entry point called. The result pairs the HRESULT with a short text naming what was
 * used or what was missing.
 */
#include "winshell/win32/webview2_loader.h"

#include <array>
#include <filesystem>

#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

// The Evergreen runtime's registration; its value "EBWebView" holds the
// folder of the installed version.
constexpr const wchar_t* RUNTIME_CLIENT_STATE =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Gives the folder of the running executable, or empty when its name cannot be read. The buffer
// doubles until the name fits: a return equal to the buffer size means truncation, so 260
// characters become 520 and the call repeats.
std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// The runtime's client library as its registration names it, or empty.
std::filesystem::path registered_runtime_library() {
  // The machine-wide registration wins over the per-user one; a value that is missing or empty
  // moves on to the next key.
  for (HKEY root : std::array{HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    wchar_t folder[MAX_PATH * 2];
    // RegGetValueW takes the buffer size in bytes, not characters.
    DWORD size = sizeof folder;
    if (RegGetValueW(root, RUNTIME_CLIENT_STATE, L"EBWebView", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, folder,
                     &size) == ERROR_SUCCESS &&
        folder[0] != L'\0') {
      // Only the x64 build of the runtime library is looked for.
      return std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    }
  }
  return {};
}

}  // namespace

EnvironmentStart start_webview2_environment(const std::wstring& user_data_folder,
                                            wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const std::filesystem::path loader_path = program_folder() / L"WebView2Loader.dll";
  if (HMODULE loader = LoadLibraryW(loader_path.c_str()); loader != nullptr) {
    const auto create = reinterpret_cast<wv2::CreateEnvironmentFn>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr) {
      return {HRESULT_FROM_WIN32(GetLastError()), "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions"};
    }
    // The HRESULT is only whether the creation was started; the environment itself reaches
    // `handler` later.
    return {create(nullptr, user_data_folder.c_str(), nullptr, handler), "through WebView2Loader.dll"};
  }

  const std::filesystem::path runtime_path = registered_runtime_library();
  if (runtime_path.empty()) {
    return {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            "no WebView2Loader.dll beside the program and no installed WebView2 Runtime"};
  }
  HMODULE runtime = LoadLibraryW(runtime_path.c_str());
  if (runtime == nullptr) {
    return {HRESULT_FROM_WIN32(GetLastError()), "cannot load " + from_wide(runtime_path.wstring())};
  }
  const auto create = reinterpret_cast<wv2::CreateEnvironmentInternalFn>(
      reinterpret_cast<void*>(GetProcAddress(runtime, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (create == nullptr) {
    return {HRESULT_FROM_WIN32(GetLastError()), from_wide(runtime_path.wstring()) + " cannot create an environment"};
  }
  return {create(FALSE, 0, user_data_folder.c_str(), nullptr, handler),
          "through " + from_wide(runtime_path.wstring())};
}

}  // namespace sprelo
