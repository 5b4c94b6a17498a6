#pragma once
// Finding WebView2 and starting its environment: WebView2Loader.dll beside
// the program when it is there, otherwise the installed Evergreen runtime
// found through its registration (the loader does the same itself).

#include <string>

#include "winshell/win32/webview2_abi.h"

namespace sprelo {

struct EnvironmentStart {
  // The failure of the start, or S_OK when `handler` will be called.
  HRESULT result = S_OK;
  // What was used, or what was missing.
  std::string detail;
};

// Starts creating an environment whose user data lives in `user_data_folder`;
// `handler` gets the environment or the failure on this thread's message loop.
EnvironmentStart start_webview2_environment(const std::wstring& user_data_folder,
                                            wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace sprelo
