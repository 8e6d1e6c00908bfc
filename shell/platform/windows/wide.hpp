#pragma once
// UTF-8 (the shell's strings) to and from UTF-16 (the Windows API's), and the system's reason
// for an error code.
#include <string>
#include <string_view>

namespace lumora::platform::windows {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// FormatMessageW's text for a GetLastError() code, without the trailing line break.
std::string system_message(unsigned long code);

}  // namespace lumora::platform::windows
