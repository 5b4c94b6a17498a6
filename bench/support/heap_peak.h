#pragma once
// The most memory a stretch of code holds at once through operator new. A
// program that links heap_peak.cpp has its global operator new and delete
// counting every byte; other programs must not include this header.

#include <cstddef>

namespace sprelo::bench {

class HeapPeak {
 public:
  // Starts watching from the bytes held now.
  HeapPeak();

  // The most bytes held at once since construction, above those held then.
  std::size_t bytes() const;

 private:
  std::size_t held_at_start_;
};

}  // namespace sprelo::bench
