/*
 * Replaces the global operator new and delete so the whole program's heap bytes held, and the
 * highest count reached, are tracked; a HeapPeak resets that peak to the bytes held when it is
 * made, and bytes() gives how far the peak has since risen above that.
 */
#include "bench/support/heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The whole program's counts: operator new is global, so they are too.
std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void count_allocation(std::size_t bytes) {
  const std::size_t held = held_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once the stored peak is at least held.
  while (held > peak && !peak_bytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  // Counting the usable size, not the size asked for, matches what delete subtracts for the same
  // block.
  count_allocation(::malloc_usable_size(block));
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  held_bytes.fetch_sub(::malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace sprelo::bench {

HeapPeak::HeapPeak() : held_at_start_(held_bytes.load(std::memory_order_relaxed)) {
  peak_bytes.store(held_at_start_, std::memory_order_relaxed);
}

std::size_t HeapPeak::bytes() const { return peak_bytes.load(std::memory_order_relaxed) - held_at_start_; }

}  // namespace sprelo::bench
