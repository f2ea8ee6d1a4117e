/*
 * Looks up commands by exact name in a table and lays out that table's lines for the help text.
 */
#include "cli/command_table.h"

#include <algorithm>

namespace sw::cli {

const Command* findCommand(std::span<const Command> commands, std::string_view name)
{
    const auto it =
        std::find_if(commands.begin(), commands.end(), [name](const Command& command) { return command.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

std::string commandLines(std::span<const Command> commands)
{
    constexpr std::size_t kNameWidth = 11;
    std::string lines;
    for (const Command& command : commands) {
        if (command.help.empty()) {
            continue;
        }
        lines += "  ";
        lines += command.name;
        // Pads the name to 11 columns: "copy" gets seven spaces, and a name of ten or more
        // characters still gets one.
        lines.append(kNameWidth - std::min(kNameWidth - 1, command.name.size()), ' ');
        lines += command.help;
        lines += '\n';
    }
    return lines;
}

} // namespace sw::cli
