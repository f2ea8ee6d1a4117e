#pragma once

#include <string>
#include <string_view>

namespace sw {

/// `text` made safe to print on a terminal: every control character that could move the cursor, change colours
/// or talk to the terminal (C0 controls but line feed and tab, DEL, and the C1 controls U+0080 to U+009F) is
/// written out visibly, as \x1B or \u009B. Everything else, invalid UTF-8 included, stays as it is.
std::string escapeTerminalControls(std::string_view text);

} // namespace sw
