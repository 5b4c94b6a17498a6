#pragma once
// Events for the program's windows: a name and a JSON payload, sent to every
// open window. The desktop shell delivers them; the core emits them from any
// thread and learns whether a page took one, so that a text meant for a page
// is not lost when no page is there to take it.

#include <string_view>

namespace sprelo {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends the event to every window; gives whether at least one page took
  // it (false when no window is open or every delivery failed). Safe to call
  // from any thread.
  virtual bool emit(std::string_view event, std::string_view json_payload) = 0;
};

}  // namespace sprelo
