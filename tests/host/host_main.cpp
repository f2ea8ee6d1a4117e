// The host's tests run against a real X server: an Xvfb of their own (display number chosen by Xvfb), so that
// xclip can play FileMaker on the other side of the clipboard. Listing the tests starts nothing.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sodium.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_xvfb = -1;

void stopXvfb()
{
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

/// Starts Xvfb on a free display and points DISPLAY at it; false when Xvfb cannot be started.
bool startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    g_xvfb = fork();
    if (g_xvfb < 0) {
        return false;
    }
    if (g_xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb",
               "Xvfb",
               "-displayfd",
               fd.c_str(),
               "-screen",
               "0",
               "1280x800x24",
               "-nolisten",
               "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        display += c;
    }
    close(fds[0]);
    if (display.empty()) {
        stopXvfb();
        return false;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (sodium_init() < 0) {
        return 1;
    }
    if (!startXvfb()) {
        std::fprintf(stderr, "host_tests: Xvfb could not be started\n");
        return 1;
    }
    std::atexit(stopXvfb);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("StepwrightTests"));
        QApplication::setApplicationName(QStringLiteral("host_tests"));
        // Settings the tests write (a skipped version) stay in a folder of their own.
        QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        result = RUN_ALL_TESTS();
    }
    stopXvfb();
    return result;
}
