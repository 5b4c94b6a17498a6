#pragma once
// The rating prompt: now and then, once the program has proved useful, the
// Store's own rate-and-review dialog over the settings window; and the
// program's review page in the Store. Only a Store installation ever asks.
// The rule and the record of asks are those of "rating.json"; this module
// decides, records the ask before asking, asks and logs the outcome.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "winshell/store_rating.h"
#include "winshell/window_handle.h"

namespace sprelo {

inline constexpr std::string_view STORE_REVIEW_LINK_PREFIX = "ms-windows-store://review/?ProductId=";

// The name of a status the Store answered, as the log writes it: "Rated",
// "Cancelled", "NetworkError", or "Error" for 3 and every larger value.
std::string_view rate_status_name(std::uint32_t status);

// What the prompt works with.
struct RatingPromptContext {
  std::filesystem::path data_dir;
  std::optional<std::string> package_version;  // none outside a package
  StoreRating& store;
  std::function<std::uint64_t()> now_secs;  // Unix seconds
};

// Whether the dialog was asked for: false outside a package (nothing is read
// or logged) and whenever the rule says no; otherwise the ask is recorded,
// the dialog shown (tied to `owner` unless it is NO_WINDOW; this blocks until
// the user closed it) and its outcome logged, and the answer is true
// whatever the Store answered.
bool decide_rating_prompt(const RatingPromptContext& context, WindowHandle owner);

// The Store's identifier of the program's listing (12 characters), given to
// the build; empty in a build made for no listing.
std::string_view store_product_id();

// The review link for a product id.
std::string store_review_link(std::string_view product_id);

// Opens the review page of the listing in the Store; fails with the
// "open.failed" text naming "the Microsoft Store" and the start failure, or
// that the build names no listing.
std::expected<void, std::string> open_rating_page(StoreRating& store, std::string_view product_id);

}  // namespace sprelo
