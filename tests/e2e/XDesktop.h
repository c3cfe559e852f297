// A connection to the test's X server that finds a program's windows and gives them the
// input a person and a window manager give.
// Kept apart from the Qt side: Xlib's names (Bool, None, Window) clash with it.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct TXRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// One connection of its own to the display that DISPLAY names. Every input call returns
// once the server has carried it out.
class TXDesktop {
public:
    TXDesktop();
    ~TXDesktop();
    TXDesktop(const TXDesktop&) = delete;
    TXDesktop& operator=(const TXDesktop&) = delete;

    // Connected, and the server has XTest.
    bool Ready() const { return ready_; }

    // The top-level windows on view that the process says are its own (_NET_WM_PID), in
    // stacking order from the bottom; pop-ups that no window manager would see (tooltips,
    // menus) are left out.
    std::vector<unsigned long> WindowsOf(pid_t pid);
    std::string Title(unsigned long window);
    // Where the window is on the screen.
    bool Geometry(unsigned long window, TXRect& rect);
    // The top-level window that holds the screen point, 0 for none.
    unsigned long WindowAt(int x, int y);
    // The window's WM_PROTOCOLS lists WM_DELETE_WINDOW: a window manager may ask it to close.
    bool TakesDeleteWindow(unsigned long window);
    // What a window manager sends when the user closes the window from its frame.
    void AskToClose(unsigned long window);
    // What a window manager does when the user picks the window: the keys go to it.
    void Focus(unsigned long window);

    void MoveTo(int x, int y);
    void Button(int button, bool down);
    // A key by its keysym name ("Control_L", "KP_8"); false when the keyboard has none.
    bool Key(const char* keysym, bool down);
    // The server's Num Lock state, and a press of the key when it differs.
    bool NumLock();
    bool SetNumLock(bool on);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    bool ready_ = false;
};
