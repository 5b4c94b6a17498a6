// Linux has no system media decoder: every file is one it cannot play, so a
// voice note in a format of its own (WAV, Ogg Opus) is the only kind written.

#include <format>

#include "winshell/media_decode.h"

namespace sprelo {
namespace {

// The generic failure code (E_FAIL).
constexpr MediaResult UNSPECIFIED_FAILURE = static_cast<MediaResult>(0x80004005u);

class NoMediaDecoder final : public MediaDecoder {
 public:
  bool initialize_apartment() override { return false; }
  void release_apartment() override {}
  MediaResult startup() override { return 0; }
  void shutdown() override {}
  std::expected<std::unique_ptr<MediaSourceReader>, MediaResult> open_reader(const std::filesystem::path&) override {
    return std::unexpected(UNSPECIFIED_FAILURE);
  }
  std::string describe(MediaResult result) override {
    return std::format("error {:#010x}", static_cast<std::uint32_t>(result));
  }
};

}  // namespace

std::unique_ptr<MediaDecoder> system_media_decoder() { return std::make_unique<NoMediaDecoder>(); }

}  // namespace sprelo
