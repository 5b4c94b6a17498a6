/*
 * Runs one function on a POSIX thread with a chosen stack size and waits for it, so the caller
 * blocks just as if the work ran inline.
 */
#include "app/shell/stack_thread.h"

#include <pthread.h>

#include <system_error>

namespace sprelo {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

// POSIX threads on both systems: MinGW-w64's posix thread model provides them on Windows.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes); code != 0) return std::unexpected(system_text(code));
  // When the stack size is refused, the thread is not created, but the attributes are still
  // destroyed below.
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // The new thread gets the address of the local work, which stays alive because the join below
  // waits for the thread to end.
  if (code == 0) code = pthread_create(&thread, &attributes, run_work, &work);
  pthread_attr_destroy(&attributes);
  if (code != 0) return std::unexpected(system_text(code));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace sprelo
