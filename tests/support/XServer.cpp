/*
 * Starts Xvfb as a child process and learns its display through a pipe: the child inherits the
 * write end, and Start reads digits from the other end until a newline, an end of stream or a
 * timeout. The returned name is meant for UseXDisplay, which sets the variables that Qt reads when
 * its application object is created, so it has to be called before that.
 */
#include "XServer.h"

#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TXServer::~TXServer() {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process this user may
    // signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TXServer::Start(int width, int height, const std::string& frameBufferDir, std::string& error) {
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) {
        error = "Xvfb was not found on PATH: install the package xvfb";
        return {};
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return {};
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<const char*> args = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str()};
    if (!frameBufferDir.empty()) {
        args.push_back("-fbdir");
        args.push_back(frameBufferDir.c_str());
    }
    args.push_back("-nolisten");
    args.push_back("tcp");
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test, also when the test dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come, so a changed
        // parent ends the child here.
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        execv(program.c_str(), const_cast<char* const*>(args.data()));
        _exit(127);
    }
    // While this copy of the write end stayed open, a server that exits early would not show as
    // end of stream, and the loop would wait out its 20 seconds.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        error = "fork failed";
        return {};
    }
    // Xvfb writes its display number once it takes clients.
    std::string number;
    for (;;) {
        pollfd item{fds[0], POLLIN, 0};
        const int ready = poll(&item, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        char c = 0;
        if (ready <= 0 || read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not start";
        return {};
    }
    if (!frameBufferDir.empty())
        file_ = frameBufferDir + "/Xvfb_screen0";
    return ":" + number;
}

void UseXDisplay(const std::string& display) {
    setenv("QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb", 1);
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XAUTHORITY");
    }
}
