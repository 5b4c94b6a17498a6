/*
 * A fixed-size float ring: push writes after the newest held sample, wrapping at most once, and
 * moves the oldest index past any samples it overwrote; drain_into copies the held run out in up
 * to two pieces and empties the ring.
 */
#include "core/speech/preroll_ring.h"

#include <algorithm>

namespace sprelo {

std::size_t preroll_capacity(std::uint32_t sample_rate, std::uint16_t channels) {
  const std::size_t frame = std::max<std::size_t>(channels, 1);
  // Multiplying before halving, then trimming to whole frames: 11025 Hz with 3 channels gives
  // 33075 / 2 = 16537, less 16537 % 3 = 1, so 16536.
  const std::size_t samples = std::size_t{sample_rate} * frame / 2;
  return samples - samples % frame;
}

PreRollRing::PreRollRing(std::size_t capacity) : storage_(capacity) {}

void PreRollRing::push(std::span<const float> samples) {
  const std::size_t capacity = storage_.size();
  if (capacity == 0 || samples.empty()) return;
  // Samples older than the last capacity would be overwritten within this same push, so only the
  // newest capacity are copied.
  const auto newest = samples.last(std::min(samples.size(), capacity));
  const std::size_t end = (oldest_ + size_) % capacity;
  // Because the copied run never exceeds capacity, it splits at most once: up to the end of
  // storage, then the rest from index 0.
  const std::size_t first_part = std::min(newest.size(), capacity - end);
  std::copy_n(newest.begin(), first_part, storage_.begin() + static_cast<std::ptrdiff_t>(end));
  std::copy(newest.begin() + static_cast<std::ptrdiff_t>(first_part), newest.end(), storage_.begin());
  size_ += newest.size();
  if (size_ > capacity) {
    // With capacity 8, oldest 2 and size 6, pushing 5 writes at 0 to 4 and gives size 11, so
    // oldest becomes (2 + 3) % 8 = 5 and size 8.
    oldest_ = (oldest_ + size_ - capacity) % capacity;
    size_ = capacity;
  }
}

void PreRollRing::drain_into(std::vector<float>& out) {
  const std::size_t first_part = std::min(size_, storage_.size() - oldest_);
  const auto begin = storage_.begin() + static_cast<std::ptrdiff_t>(oldest_);
  out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(first_part));
  out.insert(out.end(), storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(size_ - first_part));
  clear();
}

void PreRollRing::clear() {
  oldest_ = 0;
  size_ = 0;
}

}  // namespace sprelo
