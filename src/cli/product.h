#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw::cli {

/// Runs account, generate, improve, explain, projects, history or feedback on the application's services and
/// holders; nullopt for any other command.
std::optional<int> runProductCommand(const std::string& command,
                                     const std::vector<std::string>& args,
                                     std::istream& in,
                                     std::ostream& out,
                                     std::ostream& err,
                                     bool errIsTerminal);

/// The product commands' lines of the program's help.
std::string_view productHelp();

} // namespace sw::cli
