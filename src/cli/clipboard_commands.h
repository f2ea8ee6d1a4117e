#pragma once

#include "cli/command_table.h"

#include <QCoreApplication>

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sw::cli {

/// The application object a command line needs: a GUI one where the clipboard is read in this process, a core
/// one otherwise. Null when the clipboard is wanted but there is no display to reach it (the error is printed).
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, std::ostream& err);

/// "copy" and "paste" (not listed in the program's help: they have their own).
std::span<const Command> clipboardCommands();

/// Puts FileMaker clipboard XML on the pasteboard under the type of `format` ("steps", "scripts",
/// "customFunction") and as text. On X11 a background process keeps serving it until another program takes the
/// clipboard. 0 on success, 1 with a message otherwise.
int copyForFileMaker(const std::string& xml, const std::string& format, std::ostream& err);

/// The hidden command of that background process: `__serve-clipboard FORMAT`, the XML on standard input, a line
/// on descriptor 3 once the clipboard is ours. Runs before any application object exists.
int serveClipboard(int argc, char** argv);

inline constexpr const char* kServeClipboardCommand = "__serve-clipboard";

} // namespace sw::cli
