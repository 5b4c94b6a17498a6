#pragma once
// Learns from whisper.cpp's log which graphics backend it reported while a
// model was loading. Lines are only read while a load runs; a successful load
// always ends in NoneFound, since the program loads every model for the CPU.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sprelo {

struct ObservedGpuBackend {
  enum class Kind : std::uint8_t { NotObserved, NoneFound, Named };

  Kind kind = Kind::NotObserved;
  std::string name;  // the backend's name when Named; may be empty

  bool operator==(const ObservedGpuBackend&) const = default;
};

// The process keeps one watch for every model load; tests make their own.
class GpuBackendWatch {
 public:
  // A load starts: log lines are read until it ends.
  void begin_load();
  // The load ended; a successful one records NoneFound.
  void end_load(bool loaded);
  // One line of the library's log; ignored while no load runs.
  void observe_log_line(std::string_view line);

  ObservedGpuBackend observed() const;

 private:
  // One flag without counting: two loads at the same time share it.
  std::atomic<bool> loading_ = false;
  mutable std::mutex mutex_;
  ObservedGpuBackend observed_;
};

}  // namespace sprelo
