/*
 * Loads every ggml backend plugin once per process; concurrent first callers wait until loading
 * finishes.
 */
#include "core/speech/ggml_backends.h"

#include <ggml-backend.h>

#include <mutex>

namespace sprelo {

void load_ggml_backends_once() {
  static std::once_flag loaded;
  std::call_once(loaded, [] { ggml_backend_load_all(); });
}

}  // namespace sprelo
