/*
 * Hosts web pages in native top-level windows through WebView2, with other threads reaching the
 * main thread through a task queue. Each window is a label-keyed HostWindow with its handle,
 * controller and view. The environment is started once, and windows made while it starts get their
 * controllers when it arrives. Pages are served from in-memory content under WEBVIEW_ORIGIN by
 * answering resource requests, and page messages go to the bridge, whose replies return through
 * the queue. Closures posted to a message-only window run in order there, and emit waits a bounded
 * time for such a closure's answer.
 */
#include "winshell/win32/webview_shell.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlwapi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <format>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/store/diagnostic_log.h"
#include "winshell/web_bridge.h"
#include "winshell/webview_runtime.h"
#include "winshell/win32/com_handler.h"
#include "winshell/win32/notify_icon.h"
#include "winshell/win32/tray_host.h"
#include "winshell/win32/webview2_abi.h"
#include "winshell/win32/webview2_loader.h"
#include "winshell/win32/win32_text.h"

namespace sprelo {
namespace {

constexpr const wchar_t* WINDOW_CLASS = L"sprelo_web_window";
// Class of the message-only window that runs posted tasks on the main thread.
constexpr const wchar_t* TASK_WINDOW_CLASS = L"sprelo_web_shell_tasks";
// One such message drains the whole queue, so several posts may be served by a single message.
constexpr UINT MSG_RUN_TASKS = WM_APP + 40;
// The program's one icon in the notification area.
constexpr UINT TRAY_ICON_ID = 1;
// Used both to create windows and to turn client sizes into outer sizes, so the two agree.
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
// How long another thread waits for the main thread to hand its event to the
// pages; a main thread busy for longer counts as no page taking it.
constexpr std::chrono::milliseconds EVENT_ANSWER_BUDGET{2000};

// The main thread's answer to an event another thread sent: whether a page
// took it. An asker that gave up has the event dropped rather than sent late,
// so "not taken" always means the pages never saw it.
class EventAnswer {
 public:
  // On the main thread: sends unless the asker gave up, and answers.
  template <typename Send>
  void answer(Send send) {
    // The lock is held across the send, so `wait` cannot give up halfway through it: either the
    // send happened and its answer is stored, or the asker gave up first and nothing is sent.
    std::lock_guard lock(mutex_);
    taken_ = !gave_up_ && send();
    answered_.notify_all();
  }
  // On the asking thread: the answer, or false when none came within the budget.
  bool wait(std::chrono::milliseconds budget) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so an answer that lands just as the budget runs out
    // still counts.
    if (answered_.wait_for(lock, budget, [&] { return taken_.has_value(); })) return *taken_;
    // Set under the lock, so an `answer` that runs later sees it and skips the send.
    gave_up_ = true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  // Empty until the main thread answers; false also when the send was skipped.
  std::optional<bool> taken_;
  bool gave_up_ = false;
};

// Text that WebView2 allocated, converted and freed.
std::string take_text(LPWSTR text) {
  // A null pointer gives empty text and frees nothing.
  if (text == nullptr) return {};
  std::string out = from_wide(text);
  CoTaskMemFree(text);
  return out;
}

// The reason phrase for the responses built in answer_request.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

// Logical pixels at the screen's DPI, truncated.
int scaled(std::uint32_t logical) {
  HDC screen = GetDC(nullptr);
  // Without a screen DC the scale is 96/96, so logical and device pixels match.
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // For example, 101 logical pixels at 120 DPI give 101*120/96 = 126.25, truncated to 126.
  return static_cast<int>(logical) * dpi / 96;
}

// The outer size of a window whose client area is width x height logical pixels.
SIZE outer_size(std::uint32_t width, std::uint32_t height) {
  RECT rect{0, 0, scaled(width), scaled(height)};
  // Grows the rectangle by the frame and caption of WINDOW_STYLE, with no menu and no extended
  // style.
  AdjustWindowRectEx(&rect, WINDOW_STYLE, FALSE, 0);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

// All state behind WebViewShell, shared with the window procedures through GWLP_USERDATA.
struct WebViewShell::State {
  // Owned by `windows` through unique_ptr so its address stays fixed; that address is the window's
  // GWLP_USERDATA.
  struct HostWindow {
    State* state = nullptr;
    WindowSpec spec;
    HWND hwnd = nullptr;
    // Null until the environment is ready and the controller callback has succeeded.
    ComRef<wv2::ICoreWebView2Controller> controller;
    ComRef<wv2::ICoreWebView2> view;
  };

  WebContent content;
  BridgeHost bridge;
  Dialogs& dialogs;
  // Taken at construction, so the main thread is the one that built the shell; emit compares
  // against it.
  const DWORD main_thread = GetCurrentThreadId();
  std::filesystem::path data_dir;
  DiagnosticLog log;
  bool com_initialized = false;
  HWND task_window = nullptr;

  std::mutex tasks_mutex;
  // Shared with any thread that posts; only touched under `tasks_mutex`.
  std::deque<std::function<void()>> tasks;

  enum class Runtime { Off, Starting, Ready };
  // Off means a new window must start the runtime; Starting means windows wait for on_environment;
  // Ready means they attach at once.
  Runtime runtime = Runtime::Off;
  ComRef<wv2::ICoreWebView2Environment> environment;
  // The transparent comparator lets string_view labels be looked up without building a string.
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows;
  std::function<void(std::string_view)> closed_handler;
  // The windows' handles by label, for any thread.
  std::mutex handles_mutex;
  // Mirrors the window handles so native_window can answer under `handles_mutex` alone.
  std::map<std::string, HWND, std::less<>> handles;

  // None when its window could not be made; then `tray_failure` says why.
  std::unique_ptr<TrayHost> tray;
  std::string tray_failure;

  // `bridge` reads `this->content.permits` and `log` reads `this->data_dir`; both members are
  // declared before them, so they are already moved in.
  State(WebContent content, IpcHandler handler, Dialogs& dialogs, std::filesystem::path data_dir)
      : content(std::move(content)),
        bridge(std::string(WEBVIEW_ORIGIN), std::move(handler), this->content.permits),
        dialogs(dialogs),
        data_dir(std::move(data_dir)),
        log(log_file_path(this->data_dir)) {}

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(tasks_mutex);
      tasks.push_back(std::move(task));
    }
    // The message is posted after the lock is released; the task window drains whatever has queued
    // by then.
    PostMessageW(task_window, MSG_RUN_TASKS, 0, 0);
  }

  // Pops one task at a time and runs it outside the lock, so a task can post further tasks, which
  // this same loop then runs.
  void run_tasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(tasks_mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  // Posts the event to every window's page; gives whether one took it.
  bool send_event(std::string_view event, std::string_view payload) {
    bool taken = false;
    // Each window gets its own message; an empty message from the bridge skips that window, and
    // one accepting page is enough for true.
    for (const auto& [label, window] : windows) {
      const std::string message = bridge.event_message(label, event, payload);
      if (!message.empty() && window->view &&
          check(window->view->PostWebMessageAsJson(to_wide(message).c_str()), "event to page")) {
        taken = true;
      }
    }
    return taken;
  }

  // Logs a failed step; gives whether `result` is a success.
  bool check(HRESULT result, std::string_view step, std::string_view detail = {}) {
    if (SUCCEEDED(result)) return true;
    // The HRESULT is logged as its unsigned bit pattern.
    append_log_line(log, webview_failure_line(step, static_cast<std::uint32_t>(result), detail));
    return false;
  }

  // The user hears of it, naming the window that was asked for, after the
  // call that opened the window has returned, so that a message box never
  // holds up the start.
  void tell_unavailable(std::string label, HRESULT result) {
    // Posted, so the message box appears only once the task window drains the queue.
    post([this, label = std::move(label), result] {
      dialogs.tell("Sprelo", webview_unavailable_message(label, static_cast<std::uint32_t>(result)),
                   Dialogs::Icon::Error);
    });
  }

  HostWindow* find(std::string_view label) {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }

  // Starts WebView2, for the window `label`, unless it runs or is starting;
  // false when it cannot.
  bool start_runtime(std::string_view label) {
    // Starting also counts: a window made now gets its controller when on_environment runs.
    if (runtime != Runtime::Off) return true;
    const std::filesystem::path user_data = data_dir / "WebView2";
    std::error_code ignored;
    // A folder that cannot be made is ignored here; the environment start then reports the
    // failure.
    std::filesystem::create_directories(user_data, ignored);
    auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                wv2::ICoreWebView2Environment*>(
        [this](HRESULT result, wv2::ICoreWebView2Environment* created) {
          on_environment(result, created);
          return S_OK;
        });
    // Set before the start and put back to Off on failure, so the next window tries again.
    runtime = Runtime::Starting;
    const EnvironmentStart start = start_webview2_environment(user_data.wstring(), handler.get());
    if (!check(start.result, "environment", start.detail)) {
      runtime = Runtime::Off;
      // build_window has not made the window yet, so only the user is told.
      tell_unavailable(std::string(label), start.result);
      return false;
    }
    return true;
  }

  void on_environment(HRESULT result, wv2::ICoreWebView2Environment* created) {
    // A success without an environment is treated as E_POINTER.
    if (SUCCEEDED(result) && created == nullptr) result = E_POINTER;
    if (!check(result, "environment")) {
      runtime = Runtime::Off;
      // Copied first because DestroyWindow sends WM_DESTROY, which erases from `windows` during
      // the loop.
      std::vector<std::pair<std::string, HWND>> waiting;
      for (const auto& [label, window] : windows) waiting.emplace_back(label, window->hwnd);
      for (auto& [label, hwnd] : waiting) {
        DestroyWindow(hwnd);
        tell_unavailable(std::move(label), result);
      }
      return;
    }
    environment = ComRef<wv2::ICoreWebView2Environment>::share(created);
    runtime = Runtime::Ready;
    // Windows built while the runtime was starting get their controllers now.
    for (const auto& [label, window] : windows) {
      if (!window->controller) attach_controller(*window);
    }
  }

  // The window cannot show its pages: it closes, and the user is told.
  void fail_window(const std::string& label, HRESULT result) {
    // WM_DESTROY removes the entry, so the window is gone from `windows` after this.
    if (HostWindow* window = find(label)) DestroyWindow(window->hwnd);
    tell_unavailable(label, result);
  }

  void attach_controller(HostWindow& window) {
    const std::string label = window.spec.label;
    auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                wv2::ICoreWebView2Controller*>(
        [this, label](HRESULT result, wv2::ICoreWebView2Controller* controller) {
          on_controller(label, result, controller);
          return S_OK;
        });
    const HRESULT result = environment->CreateCoreWebView2Controller(window.hwnd, handler.get());
    // A call that fails at once never reaches the handler, so the window is failed here.
    if (!check(result, "controller")) fail_window(label, result);
  }

  void on_controller(const std::string& label, HRESULT result, wv2::ICoreWebView2Controller* controller) {
    HostWindow* window = find(label);
    // The label was erased by WM_DESTROY before the controller arrived.
    if (window == nullptr) {
      // Closed while its web view was being made.
      if (controller != nullptr) controller->Close();
      return;
    }
    if (SUCCEEDED(result) && controller == nullptr) result = E_POINTER;
    if (!check(result, "controller")) return fail_window(label, result);
    window->controller = ComRef<wv2::ICoreWebView2Controller>::share(controller);
    // Any failed setup step closes the window through fail_window.
    result = set_up_view(*window);
    if (FAILED(result)) fail_window(label, result);
  }

  HRESULT set_up_view(HostWindow& window) {
    const std::string label = window.spec.label;
    HRESULT result = window.controller->get_CoreWebView2(window.view.put());
    if (!check(result, "core web view")) return result;
    wv2::ICoreWebView2& view = *window.view.get();

    ComRef<wv2::ICoreWebView2Settings> settings;
    if (!check(result = view.get_Settings(settings.put()), "settings")) return result;
    // Turns off the view's own zoom controls.
    if (!check(result = settings->put_IsZoomControlEnabled(FALSE), "zoom keys")) return result;

    wv2::EventToken token{};
    // Matches every address under WEBVIEW_ORIGIN, so those requests come to answer_request.
    const std::wstring filter = to_wide(std::string(WEBVIEW_ORIGIN) + "/*");
    if (!check(result = view.AddWebResourceRequestedFilter(filter.c_str(), wv2::WEB_RESOURCE_CONTEXT_ALL),
               "resource filter")) {
      return result;
    }
    auto resources = make_handler<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2*,
                                  wv2::ICoreWebView2WebResourceRequestedEventArgs*>(
        [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
          answer_request(args);
          return S_OK;
        });
    if (!check(result = view.add_WebResourceRequested(resources.get(), &token), "resource handler")) return result;

    auto navigation = make_handler<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NavigationStartingEventArgs*>(
        [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          if (!check(args->get_Uri(&uri), "navigation address")) return S_OK;
          // Any navigation whose origin differs from WEBVIEW_ORIGIN is cancelled, so the view
          // stays on content served here.
          if (origin_of(take_text(uri)) != WEBVIEW_ORIGIN) check(args->put_Cancel(TRUE), "navigation cancel");
          return S_OK;
        });
    if (!check(result = view.add_NavigationStarting(navigation.get(), &token), "navigation handler")) return result;

    auto new_window = make_handler<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NewWindowRequestedEventArgs*>(
        [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Marking the request handled without giving a window means no new window opens.
          check(args->put_Handled(TRUE), "new window refusal");
          return S_OK;
        });
    if (!check(result = view.add_NewWindowRequested(new_window.get(), &token), "new window handler")) return result;

    auto messages = make_handler<wv2::ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2*,
                                 wv2::ICoreWebView2WebMessageReceivedEventArgs*>(
        [this, label](wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
          receive_message(label, args);
          return S_OK;
        });
    if (!check(result = view.add_WebMessageReceived(messages.get(), &token), "message handler")) return result;

    auto process_failed = make_handler<wv2::ICoreWebView2ProcessFailedEventHandler, wv2::ICoreWebView2*, IUnknown*>(
        [this, label](wv2::ICoreWebView2*, IUnknown*) {
          append_log_line(log, std::format("webview: the page process of window {} failed; the window closes", label));
          // Destroying is posted rather than done inside the view's own event handler.
          post([this, label] {
            if (HostWindow* failed = find(label)) DestroyWindow(failed->hwnd);
          });
          return S_OK;
        });
    if (!check(result = view.add_ProcessFailed(process_failed.get(), &token), "process handler")) return result;

    // The bridge script is added before the window's own start-up script, so pages see it first.
    if (!check(result = add_startup_script(view, content.bridge_script), "bridge script")) return result;
    if (window.spec.startup_script &&
        !check(result = add_startup_script(view, *window.spec.startup_script), "start-up script")) {
      return result;
    }
    // Sizes the view before navigating; WM_SIZE messages before the controller existed were
    // skipped.
    fit_view(window);
    // A spec page of "index.html" gives WEBVIEW_ORIGIN followed by "/index.html".
    const std::wstring address = to_wide(std::format("{}/{}", WEBVIEW_ORIGIN, window.spec.page));
    if (!check(result = view.Navigate(address.c_str()), "navigation")) return result;
    return S_OK;
  }

  HRESULT add_startup_script(wv2::ICoreWebView2& view, std::string_view script) {
    auto added = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
        [this](HRESULT result, LPCWSTR) {
          check(result, "page script");
          return S_OK;
        });
    // Returns whether the script was accepted; its later outcome is only logged by `added`.
    return view.AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added.get());
  }

  void fit_view(HostWindow& window) {
    // Early WM_SIZE messages arrive before the controller exists.
    if (!window.controller) return;
    RECT client{};
    GetClientRect(window.hwnd, &client);
    check(window.controller->put_Bounds(client), "bounds");
  }

  void answer_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<wv2::ICoreWebView2WebResourceRequest> request;
    // Any failed read leaves the request unanswered and only logs.
    if (!check(args->get_Request(request.put()), "request")) return;
    LPWSTR uri = nullptr;
    LPWSTR method = nullptr;
    if (!check(request->get_Uri(&uri), "request address")) return;
    const std::string url = take_text(uri);
    if (!check(request->get_Method(&method), "request method")) return;
    const std::string verb = take_text(method);
    // Requests outside WEBVIEW_ORIGIN are left to the view.
    if (origin_of(url) != WEBVIEW_ORIGIN) return;

    WebResponse answer;
    // Only GET and HEAD are served from `content`; any other method gets 405 with an empty body.
    if (verb == "GET" || verb == "HEAD") {
      answer = content.serve(path_of(url));
    } else {
      answer.status = 405;
      answer.content_type = "text/plain";
    }
    std::string headers = "Content-Type: " + answer.content_type;
    // Header lines are joined with CRLF; the policy header is added only when the content supplies
    // one.
    if (!answer.content_security_policy.empty()) headers += "\r\nContent-Security-Policy: " + answer.content_security_policy;

    ComRef<IStream> body = ComRef<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    // A null stream is logged as out of memory and the request stays unanswered.
    if (!body) {
      check(E_OUTOFMEMORY, "response body");
      return;
    }
    ComRef<wv2::ICoreWebView2WebResourceResponse> response;
    // `environment` is set here, since a view exists only after the runtime became Ready.
    if (!check(environment->CreateWebResourceResponse(body.get(), answer.status,
                                                      to_wide(reason_phrase(answer.status)).c_str(),
                                                      to_wide(headers).c_str(), response.put()),
               "response")) {
      return;
    }
    check(args->put_Response(response.get()), "response handover");
  }

  void receive_message(const std::string& label, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    LPWSTR json = nullptr;
    if (!check(args->get_Source(&source), "message source")) return;
    const std::string from = take_text(source);
    if (!check(args->get_WebMessageAsJson(&json), "message text")) return;
    const std::string message = take_text(json);
    const std::vector<std::string> paths = dropped_paths(args);
    // The reply is posted to the main thread, and the window is looked up again by label there
    // since it may have closed meanwhile.
    bridge.receive(label, from, message, [this, label](std::string reply) {
      post([this, label, reply = std::move(reply)] {
        HostWindow* window = find(label);
        if (window != nullptr && window->view) {
          check(window->view->PostWebMessageAsJson(to_wide(reply).c_str()), "message to page");
        }
      });
    }, paths);
  }

  // The paths of the files passed beside a message; none from a runtime too
  // old to pass objects.
  std::vector<std::string> dropped_paths(wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
    std::vector<std::string> paths;
    ComRef<wv2::ICoreWebView2WebMessageReceivedEventArgs2> with_objects;
    // A failed query means the runtime's arguments cannot carry objects, giving no paths.
    if (FAILED(ComRef<wv2::ICoreWebView2WebMessageReceivedEventArgs>::share(args).query(with_objects))) return paths;
    ComRef<wv2::ICoreWebView2ObjectCollectionView> objects;
    // A null collection counts as no files.
    if (!check(with_objects->get_AdditionalObjects(objects.put()), "dropped objects") || !objects) return paths;
    UINT32 count = 0;
    if (!check(objects->get_Count(&count), "dropped object count")) return paths;
    for (UINT32 i = 0; i < count; ++i) {
      ComRef<IUnknown> object;
      ComRef<wv2::ICoreWebView2File> file;
      if (!check(objects->GetValueAtIndex(i, object.put()), "dropped object") || !object) continue;
      // Objects that are not files are skipped, and so are entries whose path cannot be read.
      if (FAILED(object.query(file))) continue;  // not a file
      LPWSTR path = nullptr;
      if (check(file->get_Path(&path), "dropped file path")) paths.push_back(take_text(path));
    }
    return paths;
  }

  // --- The windows' messages ---

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE carries the HostWindow passed as lpCreateParams; messages before it find no
    // pointer and get default handling.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_GETMINMAXINFO: {
        // The spec's minimum client size, in logical pixels, becomes the smallest outer size the
        // user can drag to.
        const SIZE least = outer_size(window->spec.min_width, window->spec.min_height);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {least.cx, least.cy};
        return 0;
      }
      case WM_SIZE:
        window->state->fit_view(*window);
        return 0;
      case WM_MOVE:
        if (window->controller) window->state->check(window->controller->NotifyParentWindowPositionChanged(), "move");
        return 0;
      case WM_SETFOCUS:
        if (window->controller) {
          window->state->check(window->controller->MoveFocus(wv2::MOVE_FOCUS_PROGRAMMATIC), "focus");
        }
        return 0;
      case WM_DESTROY: {
        // Cleared first so messages after destruction get default handling instead of touching a
        // freed HostWindow.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        State* state = window->state;
        // Copied because erasing from `windows` frees the HostWindow, and with it its spec.
        const std::string label = window->spec.label;
        if (window->controller) state->check(window->controller->Close(), "close");
        state->windows.erase(label);
        {
          std::lock_guard lock(state->handles_mutex);
          state->handles.erase(label);
        }
        // The closed handler is told last, once the window is gone from both maps.
        if (state->closed_handler) state->closed_handler(label);
        return 0;
      }
      default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  static LRESULT CALLBACK task_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_RUN_TASKS) {
      // GWLP_USERDATA is set only after creation, so messages before that find no State.
      if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) state->run_tasks();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

WebViewShell::WebViewShell(WebContent content, IpcHandler handler, Dialogs& dialogs, std::filesystem::path data_dir)
    : state_(std::make_unique<State>(std::move(content), std::move(handler), dialogs, std::move(data_dir))) {
  // WebView2 wants a single-threaded apartment on the thread of its windows.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Recorded only on success, so the destructor balances only a successful initialization.
  state_->com_initialized = SUCCEEDED(apartment);
  state_->check(apartment, "apartment");

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &State::window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(APP_ICON_RESOURCE));
  // Adding one to a system colour index is the Win32 convention for a class background brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&window_class);

  WNDCLASSEXW task_class{};
  task_class.cbSize = sizeof task_class;
  task_class.lpfnWndProc = &State::task_proc;
  task_class.hInstance = instance;
  task_class.lpszClassName = TASK_WINDOW_CLASS;
  RegisterClassExW(&task_class);
  state_->task_window =
      CreateWindowExW(0, TASK_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  SetWindowLongPtrW(state_->task_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));

  auto tray = TrayHost::create(TRAY_ICON_ID);
  if (tray) {
    state_->tray = std::move(*tray);
  } else {
    // Kept so the tray calls can report why there is no icon.
    state_->tray_failure = tray.error();
  }
}

WebViewShell::~WebViewShell() {
  // Handles are copied because WM_DESTROY erases from `windows` while the windows close.
  std::vector<HWND> open;
  for (const auto& [label, window] : state_->windows) open.push_back(window->hwnd);
  // Cleared first so closing windows during teardown does not call back out.
  state_->closed_handler = nullptr;
  for (HWND hwnd : open) DestroyWindow(hwnd);
  state_->tray.reset();
  // The environment is released after every window and controller has closed.
  state_->environment.reset();
  DestroyWindow(state_->task_window);
  if (state_->com_initialized) CoUninitialize();
}

int WebViewShell::run_event_loop() {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    // A failed GetMessageW ends the loop with 1.
    if (got == -1) return 1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam is the code passed to PostQuitMessage through exit.
  return static_cast<int>(message.wParam);
}

bool WebViewShell::emit(std::string_view event, std::string_view json_payload) {
  State* state = state_.get();
  // On the main thread the pages are reached directly, with no waiting.
  if (GetCurrentThreadId() == state->main_thread) return state->send_event(event, json_payload);
  // Shared between the posted task and this waiter, since the waiter may return on timeout before
  // the task runs.
  const auto answer = std::make_shared<EventAnswer>();
  // The views are copied into strings so the task does not depend on the caller's buffers.
  state->post([state, answer, event = std::string(event), payload = std::string(json_payload)] {
    answer->answer([&] { return state->send_event(event, payload); });
  });
  return answer->wait(EVENT_ANSWER_BUDGET);
}

void WebViewShell::run_on_main_thread(std::function<void()> task) { state_->post(std::move(task)); }

void WebViewShell::exit(int code) {
  // PostQuitMessage quits the calling thread's loop, so it must run on the main thread.
  state_->post([code] { PostQuitMessage(code); });
}

bool WebViewShell::has_window(std::string_view label) { return state_->find(label) != nullptr; }

bool WebViewShell::build_window(const WindowSpec& spec) {
  State& state = *state_;
  // A label already in use, or a runtime that cannot start, refuses the window before anything is
  // made.
  if (state.find(spec.label) != nullptr || !state.start_runtime(spec.label)) return false;

  auto window = std::make_unique<State::HostWindow>();
  window->state = &state;
  window->spec = spec;
  const SIZE size = outer_size(spec.width, spec.height);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (spec.centred) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // On a 1920-pixel work area starting at 0, a 1000-pixel window gets x = (1920 - 1000) / 2 =
    // 460.
    x = work.left + (work.right - work.left - size.cx) / 2;
    y = work.top + (work.bottom - work.top - size.cy) / 2;
  }
  State::HostWindow* made = window.get();
  // The entry exists before the window is created and is erased again if creation fails.
  state.windows.emplace(spec.label, std::move(window));
  // `made` goes in as lpCreateParams, which window_proc stores on WM_NCCREATE.
  made->hwnd = CreateWindowExW(0, WINDOW_CLASS, to_wide(spec.title).c_str(), WINDOW_STYLE, x, y, size.cx, size.cy,
                               nullptr, nullptr, GetModuleHandleW(nullptr), made);
  if (made->hwnd == nullptr) {
    state.check(HRESULT_FROM_WIN32(GetLastError()), "window");
    state.windows.erase(spec.label);
    return false;
  }
  {
    std::lock_guard lock(state.handles_mutex);
    state.handles[spec.label] = made->hwnd;
  }
  ShowWindow(made->hwnd, SW_SHOW);
  SetForegroundWindow(made->hwnd);
  // When the runtime is still starting, on_environment attaches the controller instead.
  if (state.runtime == State::Runtime::Ready) state.attach_controller(*made);
  return true;
}

bool WebViewShell::raise_window(std::string_view label) {
  State::HostWindow* window = state_->find(label);
  if (window == nullptr) return false;
  // A minimized window is restored before it is shown and brought forward.
  if (IsIconic(window->hwnd)) ShowWindow(window->hwnd, SW_RESTORE);
  ShowWindow(window->hwnd, SW_SHOW);
  SetForegroundWindow(window->hwnd);
  SetFocus(window->hwnd);
  return true;
}

std::optional<std::string> WebViewShell::window_address(std::string_view label) {
  State::HostWindow* window = state_->find(label);
  // No view means the controller has not arrived yet, so there is no address.
  if (window == nullptr || !window->view) return std::nullopt;
  LPWSTR source = nullptr;
  if (!state_->check(window->view->get_Source(&source), "address")) return std::nullopt;
  return take_text(source);
}

bool WebViewShell::navigate_window(std::string_view label, std::string_view address) {
  State::HostWindow* window = state_->find(label);
  return window != nullptr && window->view &&
         state_->check(window->view->Navigate(to_wide(address).c_str()), "navigation");
}

bool WebViewShell::set_window_title(std::string_view label, std::string_view title) {
  State::HostWindow* window = state_->find(label);
  return window != nullptr && SetWindowTextW(window->hwnd, to_wide(title).c_str()) != 0;
}

bool WebViewShell::run_window_script(std::string_view label, std::string_view script) {
  State::HostWindow* window = state_->find(label);
  if (window == nullptr || !window->view) return false;
  State* state = state_.get();
  auto done = make_handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      [state](HRESULT result, LPCWSTR) {
        state->check(result, "script");
        return S_OK;
      });
  // True means only that the script was queued; its result is only logged by `done`.
  return state_->check(window->view->ExecuteScript(to_wide(script).c_str(), done.get()), "script");
}

void WebViewShell::set_window_closed_handler(std::function<void(std::string_view label)> handler) {
  state_->closed_handler = std::move(handler);
}

std::optional<WindowHandle> WebViewShell::native_window(std::string_view label) {
  // Reads only the handle copy under its mutex, never `windows`.
  std::lock_guard lock(state_->handles_mutex);
  const auto found = state_->handles.find(label);
  if (found == state_->handles.end()) return std::nullopt;
  return to_window_handle(found->second);
}

std::optional<TrayMenuRefusal> WebViewShell::set_tray_menu(std::span<const TrayMenuEntry> entries) {
  // Without the icon's window there is nothing to take a menu.
  if (!state_->tray) return TrayMenuRefusal{TrayMenuRefusal::Stage::Set, state_->tray_failure};
  if (auto refused = state_->tray->set_menu(entries)) {
    return TrayMenuRefusal{TrayMenuRefusal::Stage::Build, std::move(*refused)};
  }
  return std::nullopt;
}

std::optional<std::string> WebViewShell::set_tray_tooltip(std::string_view text) {
  if (!state_->tray) return state_->tray_failure;
  return state_->tray->set_tooltip(text);
}

void WebViewShell::set_tray_icon(std::span<const std::uint8_t> rgba, std::uint32_t n) {
  // Without a tray the icon is silently ignored.
  if (state_->tray) state_->tray->set_icon(rgba, n);
}

bool WebViewShell::set_tray_app_icon() { return state_->tray && state_->tray->set_app_icon(); }

void WebViewShell::set_tray_handlers(std::function<void(std::string_view id)> on_menu,
                                     std::function<void(const TrayIconEvent&)> on_icon) {
  if (state_->tray) state_->tray->set_handlers(std::move(on_menu), std::move(on_icon));
}

}  // namespace sprelo
