#pragma once
// Running work on a thread of its own with a stack of a chosen size, for
// start-up work that needs more stack than a default thread gives.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace sprelo {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it
// to end. Fails with the system's text when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace sprelo
