// UTF-16 <-> UTF-8 conversion of the product's texts and paths.
#pragma once

#include <string>

namespace orvelund {

std::string to_utf8(const std::wstring& text);
std::wstring to_wide(const std::string& text);

} // namespace orvelund
