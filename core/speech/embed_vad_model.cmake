# Writes a C++ source that defines sprelo::embedded_vad_model() over the bytes
# of INPUT. Every byte is a hex escape inside string literals, which compilers
# read far faster than an initializer list of numbers.
# Usage: cmake -DINPUT=model.bin -DOUTPUT=vad_model_bytes.cpp -P embed_vad_model.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
# 64 bytes (256 characters of escapes) per line.
string(REPEAT "." 256 line)
string(REGEX REPLACE "(${line})" "\\1\"\n\"" escaped "${escaped}")
file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${INPUT}; do not edit.
#include \"core/speech/vad_model_bytes.h\"

namespace sprelo {
namespace {

const char BYTES[] =
\"${escaped}\";

}  // namespace

std::span<const std::uint8_t> embedded_vad_model() {
  // The literal ends with a NUL of its own, which is not part of the file.
  return {reinterpret_cast<const std::uint8_t*>(BYTES), sizeof(BYTES) - 1};
}

}  // namespace sprelo
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
