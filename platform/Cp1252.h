#pragma once
// Windows-1252 ("ANSI") text as stored in the system's binary files, to and from
// the UTF-8 used inside the program.

#include <string>
#include <string_view>

namespace platform {

std::string AnsiToUtf8(std::string_view ansi);
// Characters that Windows-1252 cannot hold become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

} // namespace platform
