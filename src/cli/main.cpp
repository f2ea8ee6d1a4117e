#include "cli.h"

#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define STEPWRIGHT_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define STEPWRIGHT_ISATTY(fd) isatty(fd)
#endif

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return sw::cli::run(args, std::cin, std::cout, std::cerr, STEPWRIGHT_ISATTY(2) != 0);
}
