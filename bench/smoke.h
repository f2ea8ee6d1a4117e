#pragma once

// Every benchmark program takes --smoke: a short run on small inputs that shows the program still works, with
// nothing asserted about time. The tests run each program so; a program that fails exits with a non-zero status.

#include <cstring>

namespace sw::bench {

/// Whether "--smoke" is among the arguments; it is taken out of them, so that later parsers do not see it.
inline bool takeSmokeFlag(int& argc, char** argv)
{
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return smoke;
}

/// Google Benchmark's minimum time for each benchmark: a second, or a hundredth of one in a smoke run.
inline double minTime(bool smoke)
{
    return smoke ? 0.01 : 1.0;
}

} // namespace sw::bench
