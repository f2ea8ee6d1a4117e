/*
 * Reads a command's whole input into memory under a fixed cap, and prepares outside text for
 * printing. A named regular file is measured first, which allows an early refusal, one exact
 * reservation and progress fractions; any other source has a total of 0 and is limited only while
 * it is being read.
 */
#include "cli/input.h"

#include "core/text/terminal_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace sw::cli {

namespace {

std::string describe(const std::optional<std::string>& file)
{
    return file && *file != "-" ? "'" + *file + "'" : std::string("standard input");
}

} // namespace

std::optional<std::string> readInput(const std::optional<std::string>& file,
                                     std::istream& in,
                                     std::ostream& err,
                                     const std::function<void(double)>& progress)
{
    std::istream* source = &in;
    std::ifstream stream;
    std::uintmax_t total = 0;
    if (file && *file != "-") {
        std::error_code ec;
        if (std::filesystem::is_regular_file(*file, ec)) {
            total = std::filesystem::file_size(*file, ec);
            if (ec) {
                // On failure file_size returns the largest uintmax_t, which the size check below
                // would take for a huge file.
                total = 0;
            }
        }
        if (total > kMaxInputBytes) {
            err << "stepwright-cli: input larger than " << (kMaxInputBytes >> 20) << " MiB\n";
            return std::nullopt;
        }
        stream.open(*file, std::ios::binary);
        if (!stream) {
            err << "stepwright-cli: cannot open '" << *file << "'\n";
            return std::nullopt;
        }
        source = &stream;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(total));
    std::vector<char> buffer(std::size_t{1} << 16);
    // The last block is usually short and puts the stream in a failed state, so gcount decides
    // whether there are still bytes to keep.
    while (source->read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || source->gcount() > 0) {
        const auto n = static_cast<std::size_t>(source->gcount());
        // data never exceeds the cap, so this subtraction cannot wrap, whereas adding n first
        // would pass the cap before the test.
        if (n > kMaxInputBytes - data.size()) {
            err << "stepwright-cli: input larger than " << (kMaxInputBytes >> 20) << " MiB\n";
            return std::nullopt;
        }
        if (data.size() + n > data.capacity()) {
            // Grow by doubling as usual, but never past the cap.
            data.reserve(std::min(kMaxInputBytes, std::max(data.capacity() * 2, data.size() + n)));
        }
        data.append(buffer.data(), n);
        if (progress && total > 0) {
            // A file that grows while it is read would otherwise give a fraction above 1.
            progress(std::min(1.0, static_cast<double>(data.size()) / static_cast<double>(total)));
        }
    }
    if (source->bad()) {
        err << "stepwright-cli: cannot read " << describe(file) << "\n";
        return std::nullopt;
    }
    return data;
}

std::string forTerminal(std::string_view text)
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal ? escapeTerminalControls(text) : std::string(text);
}

} // namespace sw::cli
