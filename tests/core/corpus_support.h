/*
 * Gives tests a folder of real files whose path is fixed at build time: one helper finds it, one
 * reads a file whole, and a macro skips the calling test when it is absent.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace sw::test {

/// The folder of real FileMaker files beside the checkout, or nothing when it is not there.
inline std::optional<std::filesystem::path> corpusDir()
{
    const std::filesystem::path dir(STEPWRIGHT_CORPUS_DIR);
    if (!std::filesystem::is_directory(dir)) {
        return std::nullopt;
    }
    return dir;
}

// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string, not
// an error.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace sw::test

// Expands to several statements and may return, so it belongs directly in a void test body.
#define SKIP_WITHOUT_CORPUS(dir)                                                                                       \
    const auto dir##Opt = ::sw::test::corpusDir();                                                                     \
    if (!dir##Opt) {                                                                                                   \
        GTEST_SKIP() << "corpus folder " STEPWRIGHT_CORPUS_DIR " is absent";                                           \
    }                                                                                                                  \
    const std::filesystem::path dir = *dir##Opt
