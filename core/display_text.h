// Names shown as text: a name read from a file may hold any byte, and a line break or an
// escape sequence in it must not become a line of a text file or a command to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace kavu {

// The text with every control character (below 0x20, and DEL) replaced by '_': for names
// written into text formats, where a line break would start a line of the name's making.
std::string withControlsReplaced(std::string_view text);

// The text with every control character shown as \xNN: below 0x20, DEL, and the C1
// controls as UTF-8 writes them (0xC2 0x80 to 0xC2 0x9F), which a terminal would obey as
// escape sequences. keepLineBreaks leaves '\n' as it is: the line breaks of a message.
std::string withControlsEscaped(std::string_view text, bool keepLineBreaks = false);

}  // namespace kavu
