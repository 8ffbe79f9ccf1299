#include "host/ShownName.h"

#include <cstddef>

namespace auhost {
namespace {

// The length of the UTF-8 character at name[at] that is printable (not C1),
// or 0 for a byte that starts none, or a control character.
std::size_t printableCharacter(std::string_view name, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > name.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  // C1 controls, U+0080 to U+009F.
  if (lead == 0xC2 && second <= 0x9F) return 0;
  return length;
}

bool needsQuoting(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printableCharacter(name, at);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// `name` in the shell's $'...' quoting.
std::string dollarQuoted(std::string_view name) {
  std::string quoted = "$'";
  for (std::size_t at = 0; at < name.size();) {
    if (const std::size_t length = printableCharacter(name, at)) {
      for (std::size_t i = 0; i < length; ++i) {
        const char c = name[at + i];
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
      }
      at += length;
      continue;
    }
    // One byte, as bash writes it: a letter for the usual controls, else
    // three octal digits.
    const auto c = static_cast<unsigned char>(name[at++]);
    const char letter = c == 0x1b   ? 'E'
                        : c == '\a' ? 'a'
                        : c == '\b' ? 'b'
                        : c == '\f' ? 'f'
                        : c == '\n' ? 'n'
                        : c == '\r' ? 'r'
                        : c == '\t' ? 't'
                        : c == '\v' ? 'v'
                                    : 0;
    quoted += '\\';
    if (letter) {
      quoted += letter;
    } else {
      quoted += static_cast<char>('0' + (c >> 6));
      quoted += static_cast<char>('0' + ((c >> 3) & 7));
      quoted += static_cast<char>('0' + (c & 7));
    }
  }
  return quoted + "'";
}

}  // namespace

std::string shownName(std::string_view name) {
  if (name.empty()) return "''";
  return needsQuoting(name) ? dollarQuoted(name) : std::string(name);
}

std::string quotedArgument(std::string_view text) {
  // A quote inside would end '...' early.
  if (needsQuoting(text) || text.find('\'') != std::string_view::npos) return dollarQuoted(text);
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace auhost
