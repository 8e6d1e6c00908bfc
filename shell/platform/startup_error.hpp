#pragma once
// The one line a start-up that failed leaves for the member.
#include <string>

namespace lumora::platform {

// POSIX: on the error stream. Windows: on the error stream when there is one (started from a
// console or by a program that reads it), else in a dialog — a program started from the desktop
// has no console to write to.
void show_startup_error(const std::string& line);

}  // namespace lumora::platform
