#include "XSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

TXServer::~TXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TXServer::Start(std::string& error) {
    if (!OnPath("Xvfb")) {
        error = "Xvfb was not found on PATH: install the package xvfb";
        return {};
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return {};
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test, also when the test dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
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
    return ":" + number;
}

struct TXClient::TImpl {
    Display* display = nullptr;
};

TXClient::TXClient() : impl_(std::make_unique<TImpl>()) {
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    ready_ = XTestQueryExtension(impl_->display, &event, &error, &major, &minor) &&
             XFixesQueryExtension(impl_->display, &event, &error);
}

TXClient::~TXClient() {
    if (impl_->display != nullptr)
        XCloseDisplay(impl_->display);
}

void TXClient::MoveTo(int x, int y) {
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    XSync(impl_->display, False);
}

void TXClient::Button(int button, bool down) {
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(impl_->display, False);
}

void TXClient::Pointer(int& x, int& y) {
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    x = y = -1;
    XQueryPointer(impl_->display, DefaultRootWindow(impl_->display), &root, &child, &x, &y, &wx, &wy, &mask);
}

bool TXClient::CursorHidden() {
    XFixesCursorImage* image = XFixesGetCursorImage(impl_->display);
    if (image == nullptr)
        return false;
    bool blank = true;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] & 0xFF000000u) != 0)
            blank = false;
    XFree(image);
    return blank;
}
