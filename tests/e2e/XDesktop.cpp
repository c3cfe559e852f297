/*
 * Finds a program's windows on an X server and sends them input through Xlib and XTest. The
 * constructor opens the connection, interns the atoms and looks for XTest; the other calls rely on
 * that connection, so Ready has to be checked first. Calls that send input or requests end in
 * XSync, so the server has processed them before the caller looks for their effect.
 */
#include "XDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>

namespace {

// A window that has gone between two calls must not end the test through Xlib's default
// handler; the call that met it simply finds nothing.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores the value; returning at all is what lets the process go on.
    return 0;
}

} // namespace

// Holds the Xlib types out of the header, which is why windows cross the interface as unsigned
// long.
struct TXDesktop::TImpl {
    Display* display = nullptr;
    Atom pid = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;

    Window Root() const { return DefaultRootWindow(display); }
};

TXDesktop::TXDesktop() : impl_(std::make_unique<TImpl>()) {
    // The handler belongs to the whole process, not to this connection, so it also covers other
    // Xlib use in the test.
    XSetErrorHandler(IgnoreErrors);
    impl_->display = XOpenDisplay(nullptr);
    // Without a display ready_ stays false and the atoms stay 0.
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
    // The children come bottom first, which gives the result its stacking order. Looking only at
    // the root's children relies on no window manager having put the windows inside frames.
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
        // Success is also returned for a window without the property, so the data, format and item
        // count have to be checked as well.
        if (XGetWindowProperty(d, children[i], impl_->pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &rest, &data) == Success &&
            data != nullptr) {
            // Xlib hands over 32-bit items as C longs, 8 bytes each on 64-bit Linux, hence the
            // cast to unsigned long.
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
    // The UTF-8 name is preferred. The length is in 4-byte units, so at most 4096 bytes of a title
    // are read.
    if (XGetWindowProperty(impl_->display, window, name, 0, 1024, False, utf8, &type, &format, &items, &rest,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    // Fallback for windows that set only the older WM_NAME; its bytes are returned in whatever
    // encoding they have.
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
    // The position in attributes is relative to the parent, so the window's own origin is
    // translated to the root instead.
    if (!XTranslateCoordinates(impl_->display, window, impl_->Root(), 0, 0, &x, &y, &child))
        return false;
    rect = TXRect{x, y, attributes.width, attributes.height};
    return true;
}

unsigned long TXDesktop::WindowAt(int x, int y) {
    Window child = 0;
    int wx = 0, wy = 0;
    // Translating from root to root leaves the point alone; the call is made for child, the root's
    // child at that point, which is 0 when there is none.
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
    // The server refuses focus for a window that is not viewable; IgnoreErrors swallows that
    // error, so the caller gets no sign of it.
    XSetInputFocus(impl_->display, window, RevertToParent, CurrentTime);
    XSync(impl_->display, False);
}

void TXDesktop::MoveTo(int x, int y) {
    // Screen -1 means the one the pointer is on; x and y are absolute.
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    XSync(impl_->display, False);
}

void TXDesktop::Button(int button, bool down) {
    // The server holds the button down until the matching release is sent, so each press needs
    // one.
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(impl_->display, False);
}

bool TXDesktop::Key(const char* keysym, bool down) {
    const KeySym sym = XStringToKeysym(keysym);
    // Only the key itself is pressed. A keysym that needs Shift or Num Lock comes out as such only
    // if the caller has set that modifier.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(impl_->display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(impl_->display, code, down ? True : False, CurrentTime);
    XSync(impl_->display, False);
    return true;
}

bool TXDesktop::NumLock() {
    // The modifier bit bound to Num Lock is looked up, since it depends on the keymap. With mask
    // 0x10, locked_mods 0x12 reads as on; a keymap without Num Lock reads as off.
    const unsigned mask = XkbKeysymToModifiers(impl_->display, XK_Num_Lock);
    XkbStateRec state{};
    if (mask == 0 || XkbGetState(impl_->display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & mask) != 0;
}

bool TXDesktop::SetNumLock(bool on) {
    // The key toggles, so it is pressed only when the state differs. The state is read again for
    // the result: without such a key, asking for on returns false and asking for off returns true.
    if (NumLock() != on && Key("Num_Lock", true))
        Key("Num_Lock", false);
    return NumLock() == on;
}
