#pragma once
// The pre-roll ring: the newest half second of audio before a hotkey press.
// Its storage is allocated once, when it is made; pushing into a full ring
// drops the oldest samples, and nothing it does afterwards allocates.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sprelo {

// Half a second of interleaved audio, cut down to whole frames: rate × channels / 2
// samples, with channels taken as at least 1.
std::size_t preroll_capacity(std::uint32_t sample_rate, std::uint16_t channels);

class PreRollRing {
 public:
  explicit PreRollRing(std::size_t capacity);

  std::size_t capacity() const { return storage_.size(); }
  std::size_t size() const { return size_; }

  // Keeps the last min(samples.size(), capacity) samples, dropping the oldest held ones as needed.
  void push(std::span<const float> samples);
  // Appends every held sample, oldest first, to `out` and empties the ring.
  void drain_into(std::vector<float>& out);
  void clear();

 private:
  std::vector<float> storage_;
  std::size_t oldest_ = 0;  // index of the oldest held sample
  std::size_t size_ = 0;
};

}  // namespace sprelo
