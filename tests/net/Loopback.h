// Loopback sockets for the tests: a listener on 127.0.0.1 with a port the system chose,
// and connected pairs through it.
#pragma once

#include "Unittipsocket.h"

#include <gtest/gtest.h>

#include <memory>

// Starts the socket library for the length of a test. The release comes last, once the
// sockets of a derived fixture are gone, since the library refuses every call after it.
class WinsockTest : public ::testing::Test {
protected:
    WinsockTest() : started_(StartupWinsock()) {}
    ~WinsockTest() override {
        if (started_)
            CleanupWinsock();
    }
    void SetUp() override { ASSERT_TRUE(started_); }

private:
    bool started_;
};

constexpr std::uint32_t LoopbackAddress = 0x0100007Fu; // 127.0.0.1 in network order

// Opens, binds to 127.0.0.1 port 0 and listens; the bound endpoint in address.
bool ListenOnLoopback(TIPSocket& listener, TIPAddress& address, int backlog = 16);

// A client connected to an accepted server end.
struct TSocketPair {
    TIPSocket listener;
    TIPSocket client;
    std::unique_ptr<TIPSocket> server;
    TIPAddress address{0};
};
bool MakePair(TSocketPair& pair);

// Sends all bytes of text from the socket; false when not all went.
bool SendText(TIPSocket& socket, const std::string& text);
