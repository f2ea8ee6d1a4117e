#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

/// The system pasteboard, as the clipboard bridge needs it: bytes under FileMaker's type names and plain text.
/// Types are FileMaker's macOS pasteboard types (kFileMakerTypes); each backend maps them to what its platform
/// uses. Free of Qt types, so that a platform's backend compiles on its own.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    /// Replaces everything on the pasteboard with one item: `bytes` under `type` and the same bytes as plain text.
    /// False when the platform refuses the write.
    virtual bool writeItem(std::string_view type, std::string_view bytes) = 0;

    /// The bytes under `type`, or nothing when the pasteboard has none.
    virtual std::optional<std::string> data(std::string_view type) = 0;

    /// The pasteboard's plain text, or nothing.
    virtual std::optional<std::string> text() = 0;

    /// Replaces everything on the pasteboard with a plain text. False when the platform refuses the write.
    virtual bool setText(std::string_view utf8) = 0;
};

/// The pasteboard of the platform the program was built for (NSPasteboard on macOS, the Win32 clipboard on
/// Windows, QClipboard elsewhere; the last needs a QGuiApplication).
std::unique_ptr<Pasteboard> makeSystemPasteboard();

/// The pasteboard through Qt's clipboard on any platform (Linux's own, and tests); needs a QGuiApplication.
std::unique_ptr<Pasteboard> makeQtPasteboard();

} // namespace sw
