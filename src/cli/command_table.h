#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sw::cli {

/// What a command runs with: its name and arguments (without the program's and the command's names), the
/// streams, and whether standard error is a terminal (progress is drawn there).
struct CommandCall
{
    std::string_view command;
    const std::vector<std::string>& args;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

/// One command of the program: its name, its line in the program's help (none: not listed), and what runs it,
/// giving the exit status.
struct Command
{
    std::string_view name;
    std::string_view help;
    int (*run)(const CommandCall& call);
};

/// The command of that name in a table, or null.
const Command* findCommand(std::span<const Command> commands, std::string_view name);

/// The help's lines for a table: "  name       what it does", one a listed command.
std::string commandLines(std::span<const Command> commands);

} // namespace sw::cli
