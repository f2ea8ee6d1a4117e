#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sw::cli {

/// Runs the command line (without the program name) with the given streams and returns the exit status:
/// 0 on success, 1 when the input was refused (bad JSON, a failed conversion, invalid XML), 2 on a usage error.
/// `errIsTerminal` turns on progress for long work and draws it as one updating line.
int run(const std::vector<std::string>& args,
        std::istream& in,
        std::ostream& out,
        std::ostream& err,
        bool errIsTerminal = false);

} // namespace sw::cli
