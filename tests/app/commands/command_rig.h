#pragma once
// The commands of the settings window as a page reaches them in a test: the
// real command table and invoke_handler over a temp data directory, the
// in-memory system and credential store, an office machine, and a runtime
// window that records what the commands post to it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/commands/command_rows.h"
#include "app/ipc/task_runtime.h"
#include "core/store/runtime_services.h"
#include "tests/support/files.h"
#include "tests/support/ipc_calls.h"
#include "tests/support/office_pc.h"
#include "tests/support/runtime_window.h"
#include "winshell/standin/memory_credential_store.h"
#include "winshell/standin/scripted_system.h"

namespace sprelo::testing {

class CommandRig : public ::testing::Test {
 protected:
  CommandRig() {
    auto table = std::make_shared<CommandTable>();
    add_command_rows(*table, {.data_dir = data_dir(),
                              .credentials = credentials,
                              .system = system,
                              .hotkey_live = [this] { return hotkey_live.load(); },
                              .model_environment = [this] { return office_pc(data_dir()); }});
    handler_ = invoke_handler(std::move(table), tasks_);
  }
  ~CommandRig() override { install_runtime_window(nullptr); }

  const std::filesystem::path& data_dir() const { return data_.path(); }

  // A sample decode on a busy machine takes well over the usual deadline.
  IpcAnswer call(std::string_view command, std::string_view args_json = "{}") {
    return call_command(handler_, command, args_json, std::chrono::seconds(600));
  }

  // Publishes the recording runtime window for the rest of the test.
  void start_runtime() { install_runtime_window(&runtime); }

  ScriptedSystem system;
  MemoryCredentialStore credentials;
  std::atomic<bool> hotkey_live{false};
  PostRecorder runtime;

 private:
  TempDir data_;
  TaskRuntime tasks_;
  IpcHandler handler_;
};

}  // namespace sprelo::testing
