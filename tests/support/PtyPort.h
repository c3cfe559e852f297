// A pseudo-terminal pair whose terminal side is mapped as "COMn" through a temporary
// XDG_CONFIG_HOME, for tests that drive a serial port. The machine's own serial devices
// are hidden for the fixture's life, so the map holds only what the test puts there.
#pragma once

#include "TestSupport.h"

#include <cstddef>
#include <memory>
#include <string>

class TPtyPort {
public:
    explicit TPtyPort(int number = 1);
    ~TPtyPort();
    TPtyPort(const TPtyPort&) = delete;
    TPtyPort& operator=(const TPtyPort&) = delete;

    int Number() const { return number_; }
    std::string Name() const { return "COM" + std::to_string(number_); }
    // The terminal side, as the map names it.
    const std::string& DevicePath() const { return devicePath_; }
    const std::string& MapFile() const { return mapFile_; }
    const TTempDir& Dir() const { return dir_; }
    // Appends one line to the map file.
    void AddMapLine(const std::string& line);

    // The far end, as a camera would see it: sends all of data (false after timeoutMs).
    bool Send(const std::string& data, int timeoutMs = 10000);
    // Reads until count bytes came or timeoutMs passed.
    std::string Receive(std::size_t count, int timeoutMs = 10000);
    // Everything that arrives within quietMs of the last byte; drains a filled queue.
    std::size_t Drain(int quietMs = 200);
    // The far end goes away.
    void CloseFarEnd();

private:
    int number_;
    TTempDir dir_;
    std::unique_ptr<TScopedEnv> config_;
    std::string mapFile_;
    std::string devicePath_;
    int master_ = -1;
    int slave_ = -1;
};
