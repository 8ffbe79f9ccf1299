#pragma once
// File names as auhost's messages show them.

#include <string>
#include <string_view>

namespace auhost {

// `name` as it is, unless it holds a control character (a newline would split
// a one-line message, an escape sequence would act on the terminal): then in
// the shell's $'...' quoting, which reads back as the same name. The empty
// name is '', as the shell quotes it.
std::string shownName(std::string_view name);

}  // namespace auhost
