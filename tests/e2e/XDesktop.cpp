#include "XDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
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

// A window that has gone between two calls must not end the test through Xlib's default
// handler; the call that met it simply finds nothing.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

TVirtualScreen::~TVirtualScreen() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TVirtualScreen::Start(const std::string& frameBufferDir, int width, int height,
                                  std::string& error) {
    if (!OnPath("Xvfb")) {
        error = "Xvfb was not found on PATH: install the package xvfb";
        return {};
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return {};
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test, also when the test dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
               frameBufferDir.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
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
    file_ = frameBufferDir + "/Xvfb_screen0";
    return ":" + number;
}

struct TXDesktop::TImpl {
    Display* display = nullptr;
    Atom pid = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;

    Window Root() const { return DefaultRootWindow(display); }
};

TXDesktop::TXDesktop() : impl_(std::make_unique<TImpl>()) {
    XSetErrorHandler(IgnoreErrors);
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr)
        return;
    impl_->pid = XInternAtom(impl_->display, "_NET_WM_PID", False);
    impl_->protocols = XInternAtom(impl_->display, "WM_PROTOCOLS", False);
    impl_->deleteWindow = XInternAtom(impl_->display, "WM_DELETE_WINDOW", False);
    int event = 0, error = 0, major = 0, minor = 0;
    ready_ = XTestQueryExtension(impl_->display, &event, &error, &major, &minor);
}

TXDesktop::~TXDesktop() {
    if (impl_->display != nullptr)
        XCloseDisplay(impl_->display);
}

std::vector<unsigned long> TXDesktop::WindowsOf(pid_t pid) {
    std::vector<unsigned long> found;
    Display* d = impl_->display;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, impl_->Root(), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], impl_->pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &rest, &data) == Success &&
            data != nullptr) {
            if (format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found.push_back(children[i]);
            XFree(data);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

std::string TXDesktop::Title(unsigned long window) {
    XTextProperty property;
    std::string title;
    const Atom utf8 = XInternAtom(impl_->display, "UTF8_STRING", False);
    const Atom name = XInternAtom(impl_->display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(impl_->display, window, name, 0, 1024, False, utf8, &type, &format, &items, &rest,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    if (XGetWMName(impl_->display, window, &property) && property.value != nullptr) {
        title.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

bool TXDesktop::Geometry(unsigned long window, TXRect& rect) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(impl_->display, window, &attributes))
        return false;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(impl_->display, window, impl_->Root(), 0, 0, &x, &y, &child))
        return false;
    rect = TXRect{x, y, attributes.width, attributes.height};
    return true;
}

unsigned long TXDesktop::WindowAt(int x, int y) {
    Window child = 0;
    int wx = 0, wy = 0;
    if (!XTranslateCoordinates(impl_->display, impl_->Root(), impl_->Root(), x, y, &wx, &wy, &child))
        return 0;
    return child;
}

bool TXDesktop::TakesDeleteWindow(unsigned long window) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(impl_->display, window, &protocols, &count))
        return false;
    const bool found = std::find(protocols, protocols + count, impl_->deleteWindow) != protocols + count;
    XFree(protocols);
    return found;
}

void TXDesktop::AskToClose(unsigned long window) {
    // ICCCM 4.2.8.1: a ClientMessage of type WM_PROTOCOLS, sent to the window itself with an
    // empty event mask.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = impl_->protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(impl_->deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(impl_->display, window, False, NoEventMask, &event);
    XSync(impl_->display, False);
}

void TXDesktop::Focus(unsigned long window) {
    XRaiseWindow(impl_->display, window);
    XSetInputFocus(impl_->display, window, RevertToParent, CurrentTime);
    XSync(impl_->display, False);
}

void TXDesktop::MoveTo(int x, int y) {
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    XSync(impl_->display, False);
}

void TXDesktop::Button(int button, bool down) {
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(impl_->display, False);
}

bool TXDesktop::Key(const char* keysym, bool down) {
    const KeySym sym = XStringToKeysym(keysym);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(impl_->display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(impl_->display, code, down ? True : False, CurrentTime);
    XSync(impl_->display, False);
    return true;
}

bool TXDesktop::NumLock() {
    const unsigned mask = XkbKeysymToModifiers(impl_->display, XK_Num_Lock);
    XkbStateRec state{};
    if (mask == 0 || XkbGetState(impl_->display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & mask) != 0;
}

bool TXDesktop::SetNumLock(bool on) {
    if (NumLock() != on && Key("Num_Lock", true))
        Key("Num_Lock", false);
    return NumLock() == on;
}
