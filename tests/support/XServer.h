// The X server that the windowed tests start for themselves. Only processes here, no Xlib:
// Xlib's names clash with the forms library and Qt.
#pragma once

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

    // The display's name (":5"), or empty with the reason in error. With a frameBufferDir
    // the server keeps its screen there as an XWD file.
    std::string Start(int width, int height, const std::string& frameBufferDir, std::string& error);
    // The screen as Xvfb keeps it, updated as it draws; empty without a frameBufferDir.
    const std::string& FrameBufferFile() const { return file_; }

private:
    pid_t pid_ = -1;
    std::string file_;
};

// Qt and Xlib in this process go to the display; with none (it did not start), Qt runs
// offscreen so that the tests still run to report why.
void UseXDisplay(const std::string& display);
