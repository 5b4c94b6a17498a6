#pragma once
// Events for the program's windows: a name and a JSON payload, sent to every
// open window. The desktop shell delivers them; the core only emits them,
// from any thread, and never learns whether a window received one.

#include <string_view>

namespace sprelo {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends the event to every window. Safe to call from any thread; a failed
  // delivery is dropped without a word.
  virtual void emit(std::string_view event, std::string_view json_payload) = 0;
};

}  // namespace sprelo
