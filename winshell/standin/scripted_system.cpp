#include "winshell/standin/scripted_system.h"

#include <algorithm>

namespace sprelo {

std::optional<std::uint32_t> ScriptedSystem::theme_dword(std::string_view value_name) {
  const auto found = theme_values_.find(value_name);
  if (found == theme_values_.end()) return std::nullopt;
  return found->second;
}

void ScriptedSystem::set_theme_dword(std::string_view value_name, std::uint32_t value) {
  theme_values_.insert_or_assign(std::string(value_name), value);
}

std::u16string ScriptedSystem::preferred_ui_language_units() { return language_units_; }

std::u16string ScriptedSystem::user_default_locale_units() { return locale_units_; }

bool ScriptedSystem::load_vulkan_loader() { return vulkan_loader_; }

void ScriptedSystem::fail_job_call(std::string_view call, std::uint32_t code) {
  job_faults_.insert_or_assign(std::string(call), code);
}

std::optional<std::uint32_t> ScriptedSystem::job_fault(std::string_view call) const {
  const auto found = job_faults_.find(call);
  if (found == job_faults_.end()) return std::nullopt;
  return found->second;
}

std::expected<SystemHandle, std::uint32_t> ScriptedSystem::create_job() {
  if (const auto fault = job_fault("CreateJobObject")) return std::unexpected(*fault);
  const SystemHandle job = next_handle();
  job_limits_[job] = 0;
  return job;
}

std::expected<void, std::uint32_t> ScriptedSystem::set_job_limit_flags(SystemHandle job, std::uint32_t flags) {
  if (const auto fault = job_fault("SetInformationJobObject")) return std::unexpected(*fault);
  job_limits_.at(job) = flags & kept_limit_flags_;
  return {};
}

std::expected<void, std::uint32_t> ScriptedSystem::assign_current_process(SystemHandle job) {
  if (const auto fault = job_fault("AssignProcessToJobObject")) return std::unexpected(*fault);
  if (!ignore_assignment_) process_job_ = job;
  return {};
}

std::expected<bool, std::uint32_t> ScriptedSystem::current_process_in_job(SystemHandle job) {
  if (const auto fault = job_fault("IsProcessInJob")) return std::unexpected(*fault);
  return process_job_ == job;
}

std::expected<std::uint32_t, std::uint32_t> ScriptedSystem::job_limit_flags(SystemHandle job) {
  if (const auto fault = job_fault("QueryInformationJobObject")) return std::unexpected(*fault);
  return job_limits_.at(job);
}

std::optional<std::uint32_t> ScriptedSystem::limit_flags_of(SystemHandle job) const {
  const auto found = job_limits_.find(job);
  if (found == job_limits_.end()) return std::nullopt;
  return found->second;
}

std::expected<std::uint32_t, std::string> ScriptedSystem::start_process_outside_job(
    const std::filesystem::path& program, std::string_view command_line) {
  starts_.push_back({program, std::string(command_line)});
  return start_answer_;
}

std::expected<std::uint32_t, std::string> ScriptedSystem::run_process_in_job(const std::filesystem::path& program,
                                                                           std::string_view command_line,
                                                                           std::chrono::milliseconds) {
  starts_.push_back({program, std::string(command_line), true});
  return start_in_job_answer_;
}

std::expected<void, std::string> ScriptedSystem::open_shell(const std::filesystem::path& path, ShellView view) {
  shell_openings_.push_back({path, view});
  return open_shell_answer_;
}

void ScriptedSystem::fail_mutex_creation(std::string_view name, std::uint32_t code) {
  mutex_faults_.insert_or_assign(std::string(name), code);
}

void ScriptedSystem::lift_mutex_failure(std::string_view name) {
  if (const auto found = mutex_faults_.find(name); found != mutex_faults_.end()) mutex_faults_.erase(found);
}

int ScriptedSystem::mutex_creations(std::string_view name) const {
  const auto found = mutex_creations_.find(name);
  return found == mutex_creations_.end() ? 0 : found->second;
}

MutexCreation ScriptedSystem::create_named_mutex(std::string_view name) {
  ++mutex_creations_[std::string(name)];
  if (const auto fault = mutex_faults_.find(name); fault != mutex_faults_.end()) {
    return {.handle = SystemHandle::None, .last_error = fault->second};
  }
  const SystemHandle handle = next_handle();
  const std::lock_guard lock(handles_mutex_);
  const bool exists = std::ranges::any_of(open_mutexes_, [&](const auto& open) { return open.second == name; });
  open_mutexes_.emplace(handle, std::string(name));
  return {.handle = handle, .last_error = exists ? SYSTEM_ERROR_ALREADY_EXISTS : 0};
}

void ScriptedSystem::close_handle(SystemHandle handle) {
  const std::lock_guard lock(handles_mutex_);
  open_mutexes_.erase(handle);
  closed_.push_back(handle);
}

std::vector<SystemHandle> ScriptedSystem::closed_handles() const {
  const std::lock_guard lock(handles_mutex_);
  return closed_;
}

SystemHandle ScriptedSystem::next_handle() {
  const std::lock_guard lock(handles_mutex_);
  return static_cast<SystemHandle>(++last_handle_);
}

}  // namespace sprelo
