#pragma once
// A Store kept in memory, the host's on Linux and the tests' on every system:
// it answers what it was told to (by default, that the program is not
// packaged and that no shell can be started) and records what was asked.

#include <mutex>
#include <string>
#include <vector>

#include "winshell/store_rating.h"

namespace sprelo {

class ScriptedStoreRating final : public StoreRating {
 public:
  std::expected<std::uint32_t, std::string> request_rate_and_review(WindowHandle owner) override;
  std::expected<void, std::string> open_link(std::string_view link) override;

  // The dialog's answer from now on.
  void answer_dialog(std::expected<std::uint32_t, std::string> answer);
  // What starting the shell gives from now on.
  void answer_open(std::expected<void, std::string> answer);

  // The owners the dialog was asked for, and the links opened, in order.
  std::vector<WindowHandle> dialog_owners() const;
  std::vector<std::string> opened_links() const;

 private:
  mutable std::mutex mutex_;
  std::expected<std::uint32_t, std::string> dialog_answer_ = std::unexpected(std::string(STORE_NOT_PACKAGED));
  std::expected<void, std::string> open_answer_ = std::unexpected(std::string("no shell can be started here"));
  std::vector<WindowHandle> owners_;
  std::vector<std::string> links_;
};

}  // namespace sprelo
