#pragma once

#include <array>
#include <string_view>

namespace sw {

/// The pasteboard types under which FileMaker keeps its clipboard XML, in the order they are read, with the name of
/// the clipboard format FileMaker for Windows registers for the same kind of object ("Mac-" and the four-letter code
/// the macOS type encodes).
struct FileMakerType
{
    std::string_view pasteboardType;
    std::string_view windowsFormat;
};

inline constexpr std::array<FileMakerType, 8> kFileMakerTypes = {{
    {"dyn.ah62d4rv4gk8zuxnxnq", "Mac-XMSS"}, // script steps
    {"dyn.ah62d4rv4gk8zuxnxkq", "Mac-XMSC"}, // scripts
    {"dyn.ah62d4rv4gk8zuxngm2", "Mac-XMFN"}, // custom functions
    {"dyn.ah62d4rv4gk8zuxngku", "Mac-XMFD"}, // fields
    {"dyn.ah62d4rv4gk8zuxnykk", "Mac-XMTB"}, // tables
    {"dyn.ah62d4rv4gk8zuxnqgk", "Mac-XML2"}, // layout objects
    {"dyn.ah62d4rv4gk8zuxn0mu", "Mac-XMVL"}, // value lists
    {"dyn.ah62d4rv4gk8zuxnyma", "Mac-XMTH"}, // themes
}};

/// The plain-text representation written beside FileMaker's own.
inline constexpr std::string_view kPlainTextType = "public.utf8-plain-text";

/// What a plain text must contain to be taken for FileMaker XML.
inline constexpr std::string_view kSnippetMarker = "<fmxmlsnippet";

/// The index in kFileMakerTypes of the type a copy of a format goes under: "scripts" 1, "customFunction" 2, any
/// other text (including "steps") 0.
constexpr std::size_t fileMakerTypeIndex(std::string_view format)
{
    if (format == "scripts") {
        return 1;
    }
    if (format == "customFunction") {
        return 2;
    }
    return 0;
}

} // namespace sw
