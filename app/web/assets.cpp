/*
 * Finds an embedded asset by key and decompresses its Brotli stream into a fresh string on every
 * call. A stream that is truncated, corrupt or followed by extra bytes yields none, the same as a
 * missing key.
 */
#include "app/web/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace sprelo {
namespace {

// The whole stream decompressed, or none when it is not a complete Brotli stream.
std::optional<std::string> decompress(std::span<const std::uint8_t> stream) {
  // The unique_ptr's deleter destroys the decoder on every return path.
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::uint8_t buffer[16384];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    // Success with input left over means bytes follow the end of the stream, and these are
    // rejected.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(out) : std::nullopt;
    // All input was given at once, so a request for more input means the stream ended early; like
    // errors, it yields none.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> AssetTable::exact(std::string_view name) const {
  // Keys start with '/', so "a.js" and "/a.js" both find "/a.js".
  const std::string key = name.starts_with('/') ? std::string(name) : "/" + std::string(name);
  const auto entry = std::ranges::find(entries_, key, &AssetEntry::key);
  if (entry == entries_.end()) return std::nullopt;
  return decompress(entry->brotli);
}

}  // namespace sprelo
