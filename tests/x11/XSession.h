// An X server of the test's own and a client connection that drives it with XTest and reads
// the pointer and its cursor back. Kept apart from the window code: Xlib's names (Screen,
// Bool, None) clash with the forms library and Qt.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

// An Xvfb on a display number that it picks itself; it ends with the object (or with the
// process that started it).
class TXServer {
public:
    TXServer() = default;
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;
    ~TXServer();

    // The display's name (":5"), or empty with the reason in error.
    std::string Start(std::string& error);

private:
    pid_t pid_ = -1;
};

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

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    bool ready_ = false;
};
