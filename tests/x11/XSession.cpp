#include "XSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

struct TXClient::TImpl {
    Display* display = nullptr;
    Window window = 0;
};

TXClient::TXClient() : impl_(std::make_unique<TImpl>()) {
    impl_->display = XOpenDisplay(nullptr);
    // ready_ stays false here, and the destructor skips the close.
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
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    // Waits until the server has handled the request; False keeps queued events.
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

// Tests the alpha byte of each ARGB pixel: 0x00FFFFFF counts as blank, 0x01000000 as showing.
// Without an image the cursor counts as not hidden.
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

void TXClient::Unmap(unsigned long window) {
    XUnmapWindow(impl_->display, window);
    XSync(impl_->display, False);
}

void TXClient::Map(unsigned long window) {
    XMapWindow(impl_->display, window);
    XSync(impl_->display, False);
}

bool TXClient::GrabPointer() {
    const int result = XGrabPointer(impl_->display, DefaultRootWindow(impl_->display), False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    XSync(impl_->display, False);
    return result == GrabSuccess;
}

void TXClient::UngrabPointer() {
    XUngrabPointer(impl_->display, CurrentTime);
    XSync(impl_->display, False);
}

void TXClient::TakeFocus() {
    Display* display = impl_->display;
    if (impl_->window == 0) {
        impl_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
        // Without a window manager the map is done at once, so the window can take the focus.
        XMapWindow(display, impl_->window);
        XSync(display, False);
    }
    XSetInputFocus(display, impl_->window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void TXClient::DropWindow() {
    if (impl_->window == 0)
        return;
    XDestroyWindow(impl_->display, impl_->window);
    impl_->window = 0;
    XSync(impl_->display, False);
}
