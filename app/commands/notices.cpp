#include "app/commands/notices.h"

namespace sprelo {
namespace {

// Generated into the build folder by third_party_notices.cmake.
constexpr unsigned char NOTICES[] = {
#embed <third_party_notices.md>
};

}  // namespace

std::string_view third_party_notices() { return {reinterpret_cast<const char*>(NOTICES), sizeof NOTICES}; }

}  // namespace sprelo
