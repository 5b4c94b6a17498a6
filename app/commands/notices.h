#pragma once
// The third-party notices shown by the About card: a Markdown document with
// CRLF line endings, written while the program is built from the licence
// files of the libraries linked into it and of the data compiled into it.

#include <string_view>

namespace sprelo {

std::string_view third_party_notices();

}  // namespace sprelo
