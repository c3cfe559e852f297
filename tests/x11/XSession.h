// A client connection to the test's X server that drives it with XTest and reads the pointer
// and its cursor back. Kept apart from the window code: Xlib's names (Screen, Bool, None)
// clash with the forms library and Qt.
#pragma once

#include <memory>

// A connection of its own to the display that DISPLAY names.
class TXClient {
public:
    TXClient();
    ~TXClient();
    TXClient(const TXClient&) = delete;
    TXClient& operator=(const TXClient&) = delete;

    // Connected, and the server has XTest and XFixes.
    bool Ready() const { return ready_; }
    // As a user does; the server has carried each out when the call returns.
    void MoveTo(int x, int y);
    void Button(int button, bool down);
    // Where the server has the pointer, in root coordinates.
    void Pointer(int& x, int& y);
    // The cursor on the screen has no pixel that shows.
    bool CursorHidden();
    // What another client does to a window: a window manager minimising it, and back.
    void Unmap(unsigned long window);
    void Map(unsigned long window);
    // Takes the pointer for this client, as a screenshot tool or a menu of another program
    // does; false when the server refused.
    bool GrabPointer();
    void UngrabPointer();
    // A small window of this client's own in the screen's corner, mapped and given the
    // keyboard focus, as when the operator turns to another program; DropWindow ends it.
    void TakeFocus();
    void DropWindow();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    bool ready_ = false;
};
