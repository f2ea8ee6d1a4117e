#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace sw::cli {

/// The largest input a command reads.
inline constexpr std::size_t kMaxInputBytes = std::size_t{512} * 1024 * 1024;

/// Reads FILE or standard input ("-" or absent) to its end, whatever it is (a file, a pipe, a FIFO, a terminal):
/// nothing depends on seeking. More than kMaxInputBytes is refused as soon as it is seen, and the buffer never
/// grows past that, so refusing a huge input holds no more than the cap. `progress` hears the fraction read when
/// the size is known beforehand (regular files). Failures are reported on `err`.
std::optional<std::string> readInput(const std::optional<std::string>& file,
                                     std::istream& in,
                                     std::ostream& err,
                                     const std::function<void(double)>& progress = {});

/// Outside text (a pasted script, an explanation, stored history) as it may be printed: with its terminal control
/// sequences written out visibly when standard output is a terminal, unchanged when it is a file or a pipe.
std::string forTerminal(std::string_view text);

} // namespace sw::cli
