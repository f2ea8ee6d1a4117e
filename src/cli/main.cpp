#include "cli/cli.h"
#if defined(STEPWRIGHT_CLI_PRODUCT)
#include "app/config/app_identity.h"
#endif

#if defined(STEPWRIGHT_CLI_PRODUCT)
#include "cli/clipboard_commands.h"

#include <QCoreApplication>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define STEPWRIGHT_ISATTY(fd) _isatty(fd)
#else
#include <fcntl.h>
#include <unistd.h>
#define STEPWRIGHT_ISATTY(fd) isatty(fd)
#endif

namespace {

/// Standard output as a stream buffer that remembers why a write failed (a full disk, a closed descriptor, a
/// reader that went away), so that lost output is reported instead of passing for success.
class DescriptorOutput : public std::streambuf
{
public:
    explicit DescriptorOutput(int fd)
        : _fd(fd)
    {
        setp(_buffer, _buffer + sizeof _buffer);
    }

    ~DescriptorOutput() override { sync(); }

    /// The errno of the first failed write, or 0.
    int error() const { return _error; }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        const char* data = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        setp(_buffer, _buffer + sizeof _buffer);
        if (_error != 0) {
            return -1;
        }
        while (left > 0) {
#if defined(_WIN32)
            const int written = _write(_fd, data, static_cast<unsigned>(left));
#else
            const ssize_t written = ::write(_fd, data, left);
#endif
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                _error = errno;
                return -1;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        return 0;
    }

private:
    int _fd;
    int _error = 0;
    char _buffer[1 << 16];
};

/// A closed standard output (`>&-`) must fail every write, not lend its number to the next file we open: a
/// read-only descriptor on the null device takes its place, so writes fail with "Bad file descriptor".
void holdClosedStandardOutput()
{
#if !defined(_WIN32)
    if (fcntl(1, F_GETFD) == -1 && errno == EBADF) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd >= 0 && fd != 1) {
            dup2(fd, 1);
            close(fd);
        }
    }
#endif
}

} // namespace

int main(int argc, char** argv)
{
    holdClosedStandardOutput();
#if defined(STEPWRIGHT_CLI_PRODUCT)
    if (argc > 1 && std::strcmp(argv[1], sw::cli::kServeClipboardCommand) == 0) {
        return sw::cli::serveClipboard(argc, argv);
    }
    // The product's commands talk to the backend through Qt; the object lives as long as the program.
    const std::unique_ptr<QCoreApplication> application = sw::cli::makeApplication(argc, argv, std::cerr);
    if (!application) {
        return 1;
    }
    sw::setApplicationIdentity();
#endif
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    DescriptorOutput output(1);
    std::ostream out(&output);
    const int status = sw::cli::run(args, std::cin, out, std::cerr, STEPWRIGHT_ISATTY(2) != 0);
    out.flush();
    if (output.error() != 0) {
        std::cerr << "stepwright-cli: cannot write the output: " << std::strerror(output.error()) << "\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
