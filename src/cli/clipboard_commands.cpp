// The clipboard from the command line, through the same channel and bridge as the application.

#include "cli/clipboard_commands.h"

#include "app/services/clipboard_service.h"
#include "cli/input.h"
#include "core/xml/xml_validator.h"
#include "platform/clipboard/clipboard_plugin.h"
#include "platform/clipboard/pasteboard.h"
#include "supabase/coroutine_run.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#if !defined(_WIN32) && !defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
// Set where this build has neither Windows nor macOS underneath. It selects the path in which a
// second process holds the clipboard, and the POSIX headers above belong to that path alone.
#define STEPWRIGHT_X11_CLIPBOARD 1
#endif

namespace sw::cli {
namespace {

constexpr std::string_view kCopyHelp = R"(Usage: stepwright-cli copy [--format steps|scripts|customFunction] [FILE]
       stepwright-cli paste

'copy' reads FileMaker clipboard XML from FILE (or standard input when FILE is absent or '-'), checks it, and puts
it on the clipboard under FileMaker's own type and as text, so that it pastes into FileMaker. Without --format the
kind is taken from the XML (scripts, custom functions, else steps). On Linux a background process keeps the
clipboard until another program takes it.
'paste' prints the FileMaker XML on the clipboard (what FileMaker put there), and exits 1 when there is none.
)";

/// The kind of objects a snippet holds, as FileMaker's clipboard types tell them apart.
std::string formatOf(const std::string& xml)
{
    // The first element inside the root decides. For `<fmxmlsnippet type="FMObjectList"><Script
    // id="1">` the search goes from the root to its closing '>', then to the next '<', so `first`
    // points at `<Script` and the answer is "scripts". When any of these searches finds nothing,
    // npos carries through to the end and the answer is "steps".
    const std::size_t root = xml.find("<fmxmlsnippet");
    const std::size_t first = root == std::string::npos ? std::string::npos : xml.find('<', xml.find('>', root));
    if (first != std::string::npos) {
        // The view takes at most 20 characters, enough for the longest name compared (14). The
        // minimum keeps it inside the string when the text ends sooner, since a view built from a
        // pointer checks no bounds.
        const std::string_view element(xml.data() + first + 1, std::min<std::size_t>(20, xml.size() - first - 1));
        if (element.starts_with("Script") || element.starts_with("Group")) {
            return "scripts";
        }
        if (element.starts_with("CustomFunction")) {
            return "customFunction";
        }
    }
    return "steps";
}

#if defined(STEPWRIGHT_X11_CLIPBOARD)
bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as no display.
    return display != nullptr && *display != '\0';
}

constexpr std::string_view kNoDisplay =
    "stepwright-cli: there is no display to reach the clipboard through (DISPLAY is not set)\n";

/// Writes all of `data` to `fd`; false when the reader went away.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // One write may take only part of the data: if 65536 of 100000 bytes go through, the next
        // pass starts at the remaining 34464. An interrupted call has written nothing and is
        // simply repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

/// Starts the background process that owns the clipboard and waits (up to 15 s) until it says it does.
int copyThroughServer(const std::string& xml, const std::string& format, std::ostream& err)
{
    if (!hasDisplay()) {
        err << kNoDisplay;
        return 1;
    }
    // The background process is this same program, started again with the serving command. Qt
    // knows the program's path only while an application object exists; otherwise the kernel's
    // link to the running executable serves.
    const std::string self = QCoreApplication::instance() != nullptr
                                 ? QCoreApplication::applicationFilePath().toStdString()
                                 : std::string("/proc/self/exe");
    int data[2];
    int ready[2];
    // `data` carries the XML to the child and `ready` brings back its one-byte answer.
    // Close-on-exec matters for the child's inherited copy of the write end of `data`: if it
    // stayed open, the child would never see the end of its own input.
    if (pipe2(data, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
        err << "stepwright-cli: cannot start the clipboard process: " << std::strerror(errno) << "\n";
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        err << "stepwright-cli: cannot start the clipboard process: " << std::strerror(errno) << "\n";
        return 1;
    }
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        setsid();
        // Input is moved first because data[0] may itself be descriptor 3, which the next line
        // overwrites. Descriptors made by dup2 do not inherit close-on-exec, so 0 and 3 survive
        // into the new program, where serveClipboard reads the XML and writes its answer.
        dup2(data[0], 0);
        dup2(ready[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1); // the caller's output stays the caller's
        }
        char* const argv[] = {const_cast<char*>(self.c_str()),
                              const_cast<char*>(kServeClipboardCommand),
                              const_cast<char*>(format.c_str()),
                              nullptr};
        execv(self.c_str(), argv);
        // Reached only when execv failed. _exit skips the parent's exit handlers and stream
        // buffers, which this copy of the process must not run or flush a second time.
        _exit(127);
    }
    // The parent drops the child's ends, so that a child that dies early shows up as a failed
    // write or as end of file on `ready`, not as a wait for the full time.
    close(data[0]);
    close(ready[1]);
    const struct sigaction ignore = {};
    struct sigaction previous = {};
    struct sigaction noPipeSignal = ignore;
    noPipeSignal.sa_handler = SIG_IGN;
    // Writing to a child that has already gone would otherwise kill this program by SIGPIPE.
    // Ignored, it becomes an EPIPE error that writeAll reports as false; the previous handling is
    // put back right after.
    sigaction(SIGPIPE, &noPipeSignal, &previous);
    const bool sent = writeAll(data[1], xml.data(), xml.size());
    sigaction(SIGPIPE, &previous, nullptr);
    // Closing the write end is what tells the child that the XML is complete; it reads until end
    // of file before it takes the clipboard.
    close(data[1]);

    char answer = 0;
    pollfd waiting{ready[0], POLLIN, 0};
    // The checks run in order: a failed send skips the wait, poll gives 0 after 15 seconds of
    // silence, and read gives 0 when the child ended without answering. Each of these counts as no
    // answer.
    const bool answered = sent && poll(&waiting, 1, 15000) == 1 && ::read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!answered || answer != '1') {
        // A child that is late or refused must not take the clipboard after the failure was
        // reported, so it is stopped and then reaped. After a success it is left running on
        // purpose.
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        err << "stepwright-cli: the clipboard could not be taken\n";
        return 1;
    }
    return 0;
}
#endif

} // namespace

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, std::ostream& err)
{
    // Only `paste` needs a GUI application in this process. A null result means the reason is
    // already on `err`. `argc` is a reference because Qt keeps using it, so it must outlive the
    // application object.
    const bool reads = argc > 1 && std::strcmp(argv[1], "paste") == 0;
    if (reads) {
#if defined(STEPWRIGHT_X11_CLIPBOARD)
        if (!hasDisplay()) {
            err << kNoDisplay;
            return nullptr;
        }
#else
        (void)err;
#endif
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int copyForFileMaker(const std::string& xml, const std::string& format, std::ostream& err)
{
#if defined(STEPWRIGHT_X11_CLIPBOARD)
    return copyThroughServer(xml, format, err);
#else
    // On macOS and Windows the system keeps what was copied after the program ends.
    MethodChannels channels;
    const std::unique_ptr<Pasteboard> pasteboard = makeSystemPasteboard();
    ClipboardPlugin::registerWith(channels, *pasteboard);
    const ClipboardFormat kind = format == "scripts" ? ClipboardFormat::scripts
                                 : format == "customFunction" ? ClipboardFormat::customFunction
                                                              : ClipboardFormat::steps;
    if (!runToEnd(ClipboardService(channels).copyToFileMaker(QString::fromStdString(xml), kind))) {
        err << "stepwright-cli: the clipboard refused the copy\n";
        return 1;
    }
    return 0;
#endif
}

int serveClipboard(int argc, char** argv)
{
    // The arguments are those copyThroughServer builds: program, serving command, format.
    const std::string format = argc > 2 ? argv[2] : "steps";
    std::string xml((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    QGuiApplication app(argc, argv);
    MethodChannels channels;
    const std::unique_ptr<Pasteboard> pasteboard = makeSystemPasteboard();
    ClipboardPlugin::registerWith(channels, *pasteboard);
    const ClipboardFormat kind = format == "scripts"          ? ClipboardFormat::scripts
                                 : format == "customFunction" ? ClipboardFormat::customFunction
                                                              : ClipboardFormat::steps;
    const bool copied = runToEnd(ClipboardService(channels).copyToFileMaker(QString::fromStdString(xml), kind));
    // This process may live for a long time, so it gives back its own copy of the XML.
    xml.clear();
    xml.shrink_to_fit();
    const char answer = copied ? '1' : '0';
#if defined(STEPWRIGHT_X11_CLIPBOARD)
    // The parent waits for this byte: '1' lets it exit with success, anything else makes it stop
    // this process.
    if (::write(3, &answer, 1) != 1) {
        return 1;
    }
    close(3);
#endif
    if (!copied) {
        return 1;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard, &app] {
        // The signal also comes for changes made by this process, so ownership is tested before
        // leaving. The event loop below has to run for as long as other programs may ask for the
        // contents.
        if (!clipboard->ownsClipboard()) {
            app.quit(); // another program took the clipboard
        }
    });
    return app.exec();
}

namespace {

int clipboardCommand(const std::string& command,
                     const std::vector<std::string>& args,
                     std::istream& in,
                     std::ostream& out,
                     std::ostream& err)
{
    std::optional<std::string> format;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << kCopyHelp;
            return 0;
        }
        if (a == "--format" && command == "copy") {
            if (i + 1 >= args.size()) {
                err << "stepwright-cli copy: --format needs a value\n";
                return 2;
            }
            // The next argument is consumed as the value whatever it looks like: `copy --format
            // -h` is refused with status 2 and prints no help.
            format = args[++i];
            if (*format != "steps" && *format != "scripts" && *format != "customFunction") {
                err << "stepwright-cli copy: --format is steps, scripts or customFunction\n";
                return 2;
            }
        } else if (command == "copy" && files.empty() && (a == "-" || !a.starts_with('-'))) {
            // One input at most: with `copy a.xml b.xml` the second name falls through to the
            // usage error, as does any operand of `paste`.
            files.push_back(a);
        } else {
            err << "stepwright-cli " << command << ": unexpected argument '" << a << "'\n" << kCopyHelp;
            return 2;
        }
    }

    if (command == "paste") {
        // The cast gives null for a plain QCoreApplication as well as for none at all;
        // makeApplication creates the GUI kind for `paste`.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            err << "stepwright-cli: the clipboard cannot be read without a display\n";
            return 1;
        }
        MethodChannels channels;
        const std::unique_ptr<Pasteboard> pasteboard = makeSystemPasteboard();
        ClipboardPlugin::registerWith(channels, *pasteboard);
        const std::optional<QString> text = runToEnd(ClipboardService(channels).readFromFileMaker());
        if (!text) {
            err << "stepwright-cli: the clipboard holds no FileMaker XML\n";
            return 1;
        }
        out << forTerminal(text->toStdString()) << "\n";
        return 0;
    }

    const std::optional<std::string> xml = readInput(files.empty() ? std::string("-") : files.front(), in, err);
    if (!xml) {
        return 1;
    }
    // Checked before anything touches the clipboard, so refused input leaves its present contents
    // alone.
    const ValidationResult validation = XmlValidator().validate(*xml);
    if (!validation.isValid) {
        err << "stepwright-cli: not FileMaker clipboard XML; nothing was copied\n";
        for (const std::string& problem : validation.errors) {
            err << "  " << problem << "\n";
        }
        return 1;
    }
    // An explicit --format wins over the kind found in the XML.
    return copyForFileMaker(*xml, format.value_or(formatOf(*xml)), err);
}

constexpr Command kClipboardCommands[] = {
    {"copy",
     {},
     [](const CommandCall& c) { return clipboardCommand(std::string(c.command), c.args, c.in, c.out, c.err); }},
    {"paste",
     {},
     [](const CommandCall& c) { return clipboardCommand(std::string(c.command), c.args, c.in, c.out, c.err); }},
};

} // namespace

std::span<const Command> clipboardCommands()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kClipboardCommands;
}

} // namespace sw::cli
