#pragma once
// A system kept in memory, the host's on Linux and the tests' on every
// system: it answers like a Windows machine without a theme value, preferred
// languages, locale name or Vulkan loader, keeps jobs and named mutexes with
// their Windows meaning, and starts no process (nor the file manager). Tests script its answers and
// failures and read back what was asked of it. One thread at a time uses it,
// except that handles may be closed from several.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "winshell/system.h"

namespace sprelo {

class ScriptedSystem final : public System {
 public:
  std::optional<std::uint32_t> theme_dword(std::string_view value_name) override;
  std::u16string preferred_ui_language_units() override;
  std::u16string user_default_locale_units() override;
  bool load_vulkan_loader() override;
  std::expected<SystemHandle, std::uint32_t> create_job() override;
  std::expected<void, std::uint32_t> set_job_limit_flags(SystemHandle job, std::uint32_t flags) override;
  std::expected<void, std::uint32_t> assign_current_process(SystemHandle job) override;
  std::expected<bool, std::uint32_t> current_process_in_job(SystemHandle job) override;
  std::expected<std::uint32_t, std::uint32_t> job_limit_flags(SystemHandle job) override;
  std::expected<std::uint32_t, std::string> start_process_outside_job(const std::filesystem::path& program,
                                                                    std::string_view command_line) override;
  std::expected<std::uint32_t, std::string> run_process_in_job(const std::filesystem::path& program,
                                                             std::string_view command_line,
                                                             std::chrono::milliseconds wait) override;
  std::expected<void, std::string> open_shell(const std::filesystem::path& path, ShellView view) override;
  MutexCreation create_named_mutex(std::string_view name) override;
  void close_handle(SystemHandle handle) override;

  // --- Answers ---
  // The DWORD under the theme key; unset values read as missing.
  void set_theme_dword(std::string_view value_name, std::uint32_t value);
  // The units the system gives for the preferred languages and the locale name.
  void set_preferred_ui_language_units(std::u16string units) { language_units_ = std::move(units); }
  void set_user_default_locale_units(std::u16string units) { locale_units_ = std::move(units); }
  void install_vulkan_loader() { vulkan_loader_ = true; }

  // --- Jobs ---
  // The job call of that name ("CreateJobObject", "SetInformationJobObject",
  // "AssignProcessToJobObject", "IsProcessInJob", "QueryInformationJobObject")
  // fails with the code.
  void fail_job_call(std::string_view call, std::uint32_t code);
  // Jobs keep only these of the limit flags they are given.
  void keep_only_job_limit_flags(std::uint32_t mask) { kept_limit_flags_ = mask; }
  // Assigning the process succeeds but leaves it outside the job.
  void ignore_job_assignment() { ignore_assignment_ = true; }
  // The job the process was put in, and the limit flags set on a job.
  std::optional<SystemHandle> job_of_process() const { return process_job_; }
  std::optional<std::uint32_t> limit_flags_of(SystemHandle job) const;

  // --- Processes ---
  // What a start outside the job gives, and one inside it: a process id, or
  // the error text (by default "no process can be started here").
  void answer_process_start(std::expected<std::uint32_t, std::string> answer) { start_answer_ = std::move(answer); }
  void answer_process_start_in_job(std::expected<std::uint32_t, std::string> answer) {
    start_in_job_answer_ = std::move(answer);
  }
  struct ProcessStart {
    std::filesystem::path program;
    std::string command_line;
    bool in_job = false;
  };
  const std::vector<ProcessStart>& process_starts() const { return starts_; }

  // --- The file manager ---
  // What opening it gives: success, or the error text (by default "no file
  // manager here").
  void answer_open_shell(std::expected<void, std::string> answer) { open_shell_answer_ = std::move(answer); }
  struct ShellOpening {
    std::filesystem::path path;
    ShellView view = ShellView::Folder;

    bool operator==(const ShellOpening&) const = default;
  };
  const std::vector<ShellOpening>& shell_openings() const { return shell_openings_; }

  // --- Mutexes ---
  // Creating the named mutex fails with the code and no handle (access
  // denied for a mutex of an elevated copy) until the failure is lifted.
  void fail_mutex_creation(std::string_view name, std::uint32_t code);
  void lift_mutex_failure(std::string_view name);
  // How many times a mutex of this name was created or opened.
  int mutex_creations(std::string_view name) const;

  // --- Handles ---
  // Every close, in order, a handle closed twice listed twice.
  std::vector<SystemHandle> closed_handles() const;

 private:
  SystemHandle next_handle();
  std::optional<std::uint32_t> job_fault(std::string_view call) const;

  std::map<std::string, std::uint32_t, std::less<>> theme_values_;
  std::u16string language_units_;
  std::u16string locale_units_;
  bool vulkan_loader_ = false;

  std::map<std::string, std::uint32_t, std::less<>> job_faults_;
  std::map<SystemHandle, std::uint32_t> job_limits_;
  std::uint32_t kept_limit_flags_ = ~0u;
  bool ignore_assignment_ = false;
  std::optional<SystemHandle> process_job_;

  std::expected<std::uint32_t, std::string> start_answer_ = std::unexpected("no process can be started here");
  std::expected<std::uint32_t, std::string> start_in_job_answer_ = std::unexpected("no process can be started here");
  std::vector<ProcessStart> starts_;

  std::expected<void, std::string> open_shell_answer_ = std::unexpected("no file manager here");
  std::vector<ShellOpening> shell_openings_;

  std::map<std::string, std::uint32_t, std::less<>> mutex_faults_;
  std::map<std::string, int, std::less<>> mutex_creations_;
  // The name of each open mutex handle; a name exists while one is open.
  std::map<SystemHandle, std::string> open_mutexes_;

  mutable std::mutex handles_mutex_;  // guards the handle counter, open_mutexes_ and closed_
  std::uintptr_t last_handle_ = 0;
  std::vector<SystemHandle> closed_;
};

}  // namespace sprelo
