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
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~EnvironmentValue() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace sprelo::testing
