#pragma once
// The Microsoft Store as the rating prompt uses it: its own rate-and-review
// dialog for the installed package, and the program's review page opened
// through the shell. On Windows the adapter speaks to the Store's runtime
// classes; outside a Store package, and on Linux, the dialog is refused as
// "not packaged".

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "winshell/window_handle.h"

namespace sprelo {

// The text of the refusal outside a Store package.
inline constexpr std::string_view STORE_NOT_PACKAGED = "Sprelo is not installed from the Microsoft Store";

class StoreRating {
 public:
  virtual ~StoreRating() = default;

  // Shows the Store's rate-and-review dialog, tied to `owner` unless it is
  // NO_WINDOW, and blocks until the user closed it. Gives the status the
  // Store answered (0 rated, 1 cancelled, 2 network error, larger values
  // errors) or the failure's text.
  virtual std::expected<std::uint32_t, std::string> request_rate_and_review(WindowHandle owner) = 0;

  // Starts "explorer.exe" with the link as its one argument and returns
  // without waiting; or the system's text for the start failure.
  virtual std::expected<void, std::string> open_link(std::string_view link) = 0;
};

// The system's Store (on Linux one that refuses the dialog as not packaged
// and cannot start the shell).
std::unique_ptr<StoreRating> system_store_rating();

}  // namespace sprelo
