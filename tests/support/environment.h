#pragma once
// Sets an environment variable (or unsets it, given nothing) for the life of
// the guard. ctest runs each test in a process of its own, so no other test
// sees the change.

#include <cstdlib>
#include <optional>
#include <string>

namespace sprelo::testing {

class EnvironmentValue {
 public:
  EnvironmentValue(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~EnvironmentValue() { set(old_ ? old_->c_str() : nullptr); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  // The C runtime's environment and the system's both change: on Windows
  // _putenv_s updates the process's block as well, and an empty value unsets.
  void set(const char* value) {
#ifdef _WIN32
    ::_putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace sprelo::testing
