#pragma once
// The system's own wording of an error code, for the failures the Win32
// adapters report.

#include <cstdint>
#include <string>

namespace sprelo {

// The system's message for an error code (a Win32 error or an HRESULT) in
// UTF-8, without its closing line break and full stop; empty when the system
// has none for it.
std::string system_message(std::uint32_t code);

}  // namespace sprelo
