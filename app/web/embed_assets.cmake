# Writes a C++ source that defines sprelo::embedded_assets() over Brotli
# streams made beforehand. Every byte is a hex escape inside string literals,
# which compilers read far faster than an initializer list of numbers.
# Usage: cmake -DENTRIES="key1|file1.br,key2|file2.br" -DOUTPUT=assets.cpp -P embed_assets.cmake
string(REPLACE "," ";" ENTRIES "${ENTRIES}")
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS ENTRIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 key)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # 64 bytes (256 characters of escapes) per line.
  string(REPEAT "." 256 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n\"" escaped "${escaped}")
  string(APPEND arrays "const char ASSET_${index}[] =\n\"${escaped}\";\n\n")
  # The literal ends with a NUL of its own, which is not part of the stream.
  string(APPEND table "    {\"${key}\", bytes(ASSET_${index}, sizeof(ASSET_${index}) - 1)},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated at build time from the files of ui/; do not edit.
#include \"app/web/assets.h\"

#include <array>

namespace sprelo {
namespace {

std::span<const std::uint8_t> bytes(const char* data, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(data), size};
}

${arrays}const std::array<AssetEntry, ${index}> ENTRIES = {{
${table}}};

}  // namespace

AssetTable embedded_assets() { return AssetTable(ENTRIES); }

}  // namespace sprelo
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
