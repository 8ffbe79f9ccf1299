#pragma once
// File names and arguments as auhost's messages show them.

#include <string>
#include <string_view>

namespace auhost {

// `name` as it is, unless it holds a control character (C0, DEL or C1: a
// newline would split a one-line message, an escape sequence or U+009B would
// act on the terminal) or bytes that are not UTF-8: then in the shell's
// $'...' quoting, as bash's printf %q writes it, which reads back as the same
// name. The empty name is '', as the shell quotes it.
std::string shownName(std::string_view name);

// An argument quoted in a message: 'text', or shownName()'s $'...' quoting
// where the text needs it or holds a quote.
std::string quotedArgument(std::string_view text);

}  // namespace auhost
