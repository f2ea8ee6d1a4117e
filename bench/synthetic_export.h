#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace sw::bench {

/// What a synthetic export holds.
struct SyntheticCounts
{
    std::size_t tables = 0;
    std::size_t fields = 0;
    std::size_t layouts = 0;
    std::size_t scripts = 0;
    std::size_t valueLists = 0;
    std::size_t customFunctions = 0;
    std::size_t utf8Bytes = 0; ///< the text's size in UTF-8
};

/// Writes a "Save a Copy as XML" export shaped like FileMaker's own (catalogs with UUIDs and tag lists, fields
/// with calculations and auto-enter, relationships, layouts with parts and objects, nested and flat script
/// folders with steps, value lists, custom functions) of about `utf8Bytes` bytes of text, as UTF-16
/// little-endian with a byte-order mark like FileMaker writes it.
SyntheticCounts writeSyntheticExport(const std::filesystem::path& file, std::size_t utf8Bytes);

} // namespace sw::bench
