/*
 * Decides on and runs the Store's rating prompt, and opens the program's review page.
 * decide_rating_prompt loads the record of asks, applies should_ask_rating, records the ask, then
 * asks the Store and logs the status it gets back. A warning from loading or recording goes to the
 * diagnostic log and does not stop the prompt. open_rating_page builds the review link from the
 * product id and turns either failure into the translated open.failed text.
 */
#include "app/rating/rating_prompt.h"

#include <format>

#include "core/i18n/strings.h"
#include "core/store/diagnostic_log.h"
#include "core/store/rating.h"

namespace sprelo {
namespace {

// Both failures to open the page share this text, with the place fixed and only the cause filled
// in.
std::expected<void, std::string> open_failed(std::string error) {
  return std::unexpected(translate_with("open.failed", "could not open {place}: {error}",
                                        {{"place", "the Microsoft Store"}, {"error", std::move(error)}}));
}

}  // namespace

std::string_view rate_status_name(std::uint32_t status) {
  switch (status) {
    case 0:
      return "Rated";
    case 1:
      return "Cancelled";
    case 2:
      return "NetworkError";
    default:
      return "Error";
  }
}

bool decide_rating_prompt(const RatingPromptContext& context, WindowHandle owner) {
  // This check comes before the record is loaded or the log is opened, so outside a package
  // nothing is touched.
  if (!context.package_version) return false;
  const std::string& version = *context.package_version;
  const std::uint64_t now = context.now_secs();
  const DiagnosticLog log = log_file_path(context.data_dir);

  const LoadedRating loaded = load_rating(context.data_dir);
  if (loaded.warning) append_log_line(log, *loaded.warning);
  if (!should_ask_rating(loaded.record, version, now)) return false;

  // The ask counts from here, even when the dialog then fails or the program ends while it is open.
  if (const auto warning = record_rating_ask(context.data_dir, now, version)) append_log_line(log, *warning);

  // The answer is either the Store's numeric status, named by rate_status_name, or an error text;
  // the result stays true either way, because the ask was made.
  const auto status = context.store.request_rate_and_review(owner);
  append_log_line(log, status ? std::format("rating: asked in {}, {}", version, rate_status_name(*status))
                              : std::format("rating: asked in {}, the Store refused ({})", version, status.error()));
  return true;
}

std::string_view store_product_id() { return SPRELO_STORE_PRODUCT_ID; }

// For an id p, the link is the prefix followed directly by p, with nothing encoded.
std::string store_review_link(std::string_view product_id) {
  return std::format("{}{}", STORE_REVIEW_LINK_PREFIX, product_id);
}

std::expected<void, std::string> open_rating_page(StoreRating& store, std::string_view product_id) {
  // An empty id is refused before the Store is touched.
  if (product_id.empty()) return open_failed("this build names no Store listing");
  if (auto opened = store.open_link(store_review_link(product_id)); !opened) return open_failed(opened.error());
  return {};
}

}  // namespace sprelo
