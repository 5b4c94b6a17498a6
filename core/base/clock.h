#pragma once
// Time as the parts with waits and deadlines see it: a monotonic clock to read
// and a way to pause the calling thread. Both are passed in, so tests give a
// clock they move by hand and a pause that only notes how long it was asked
// to wait, and never sleep for real seconds.

#include <chrono>
#include <functional>
#include <thread>

namespace sprelo {

// Reads a monotonic clock.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Pauses the calling thread for the given time.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The real pause: the calling thread sleeps.
inline void sleep_on_this_thread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace sprelo
