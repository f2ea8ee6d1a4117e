#pragma once

#include "core/steps/step_object.h"
#include "core/steps/step_registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// Pairs the flat block entries of one step list, fed in list order: an "If" or "Loop" without a body that a later
/// "End If" or "End Loop" of the same list closes is written as its opening step alone. Pairs nest like brackets.
class FlatBlocks
{
public:
    void add(const Json& entry);

    /// Whether the entry at `index` opens a flat block (known once the whole list was added).
    bool opensBlock(std::size_t index) const;

private:
    void mark(std::size_t index);

    std::vector<char> _opens;
    std::vector<std::size_t> _openIfs;
    std::vector<std::size_t> _openLoops;
    std::size_t _count = 0;
};

/// How a script folder is written: as FileMaker makes a new one, or as a folder read back from FileMaker was.
struct FolderOptions
{
    std::string id; ///< empty: the next number
    bool includeInMenu = true;
    bool collapsed = false;
};

/// Turns a generated step list into FileMaker clipboard XML (an fmxmlsnippet document on one line).
/// Every conversion either returns the whole document or throws ConversionError; nothing partial comes out.
/// A converter is cheap; one must not be used by two conversions at the same time.
class FmXmlConverter
{
public:
    /// Blocks may nest this deep; one level more fails the conversion.
    static constexpr int kMaxNesting = 256;

    /// `useCommaDecimal`: a bare decimal calculation is written with a decimal comma (the rule of the user's
    /// region, which the program asks the platform for).
    explicit FmXmlConverter(bool useCommaDecimal);

    /// The number the next Script or Group element receives as its id.
    std::int64_t nextId = 1;

    /// A step list: the object's "steps" member (absent or null: an empty snippet).
    std::string convert(const Json& root);

    /// Folders may nest this deep inside a script list; one level more fails the conversion.
    static constexpr int kMaxFolderNesting = 32;

    /// Scripts, optionally inside one folder (Group). An item of the list that has a "folder" member is a folder of
    /// its own beside the scripts: {"folder": name, "id", "includeInMenu", "collapsed", "scripts": [...]}, which
    /// may hold folders in turn.
    std::string convertMultiScript(const Json& scripts,
                                   std::optional<std::string_view> folder,
                                   const FolderOptions& folderOptions = {});

    /// Custom functions, numbered 1, 2, 3, ... by position.
    std::string convertCustomFunctions(const Json& functions);

    /// One custom function with id 1.
    std::string convertCustomFunction(const Json& function);

    /// A step list written piece by piece, for lists too large to hold as one JSON tree (see convertStepListText):
    /// the envelope's start, each top-level step with its position and whether it opens a flat block (FlatBlocks),
    /// the envelope's end. The pieces are those `convert` writes.
    void beginStepList(std::string& out);
    void convertListedStep(const Json& step, std::size_t index, bool opensFlatBlock, std::string& out);
    void endStepList(std::string& out);

private:
    void _convertStepList(const Json* list, const JsonPath& path, std::string& out, int depth);
    void _convertStep(const Json& step, const JsonPath& path, std::string& out, int depth, bool flatBlock);
    void _writeScriptList(const Json& scripts, const JsonPath& path, std::string& out, int depth);
    void _openFolder(std::string& out, std::string_view name, const FolderOptions& options);
    void _writeCustomFunction(const Json& function, const JsonPath& path, std::string& out, std::int64_t id);

    bool _commaDecimal;

    friend class StepContext;
};

} // namespace sw
