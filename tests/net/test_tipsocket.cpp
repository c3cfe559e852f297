/*
 * Drives TIPSocket and the WinSock-style calls beneath it over real loopback connections. The
 * first tests start and release the library themselves and need it down on entry; the fixtures
 * after them derive from WinsockTest and use sockets with the library running. Data tests work on
 * a connected pair, where what client sends is read at server and the other way round. A zero
 * count or an empty line can mean a time-out or a closed peer, so the tests also look at IsOpen,
 * which tells the two apart.
 */
#include "Loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut off, on a clock that never runs backwards. The lower bounds that use it
// leave 10 ms of slack, such as 190 for a time-out of 200.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

AnsiString ErrorText(int code) {
    AnsiString text;
    GetSystemMessage(static_cast<DWORD>(code), text);
    return text;
}

// ---- Start of the socket library

TEST(Winsock, StartsAndReleasesByCount) {
    ASSERT_FALSE(IsWinsockReady());
    EXPECT_TRUE(CleanupWinsock()) << "a release without a start changes nothing";
    EXPECT_TRUE(StartupWinsock());
    EXPECT_TRUE(StartupWinsock());
    // The result tells whether the library is down afterwards: false while one of the two starts
    // is still held, true for the last release.
    EXPECT_FALSE(CleanupWinsock());
    EXPECT_TRUE(IsWinsockReady());
    EXPECT_TRUE(CleanupWinsock());
    EXPECT_FALSE(IsWinsockReady());
    // The library was started once and released once: nothing is left to release.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_TRUE(CleanupWinsock());
}

TEST(Winsock, StartFailureLeavesTheLibraryDown) {
    SetWSAStartupFailure(WSASYSNOTREADY);
    EXPECT_FALSE(StartupWinsock());
    EXPECT_FALSE(IsWinsockReady());
    // The failed start was not counted, so nothing is held and the release gives true at once.
    EXPECT_TRUE(CleanupWinsock());
    SetWSAStartupFailure(0);
    EXPECT_TRUE(StartupWinsock());
    EXPECT_TRUE(CleanupWinsock());
}

TEST(Winsock, EveryCallFailsWhileTheLibraryIsNotStarted) {
    ASSERT_FALSE(IsWinsockReady());
    // A socket made while the library ran, then the library released under it.
    ASSERT_TRUE(StartupWinsock());
    TIPSocket open;
    ASSERT_TRUE(open.Open());
    ASSERT_TRUE(CleanupWinsock());
    // Copied now because Close sets Socket to 0, and the descriptor itself is checked after that.
    const SOCKET s = open.Socket;

    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = LoopbackAddress;
    const auto* address = reinterpret_cast<const SOCKADDR*>(&in);
    int length = sizeof in;
    int option = 0;
    int optionLength = sizeof option;
    unsigned long count = 0;
    char bytes[4] = {};
    char name[256];
    // Filled beforehand so that the case for local addresses can see the failure empty it.
    std::vector<DWORD> addresses{1};
    // One call with its own test for failure, since the failure value differs: SOCKET_ERROR,
    // INVALID_SOCKET, a null pointer, false, 0 or -1.
    struct TCall {
        const char* name;
        std::function<bool()> failed; // true when the call gave its failure value
    };
    const TCall calls[] = {
        {"socket", [] { return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) == INVALID_SOCKET; }},
        {"bind", [&] { return bind(s, address, sizeof in) == SOCKET_ERROR; }},
        {"listen", [&] { return listen(s, 1) == SOCKET_ERROR; }},
        {"accept", [&] { return accept(s, nullptr, nullptr) == INVALID_SOCKET; }},
        {"connect", [&] { return connect(s, address, sizeof in) == SOCKET_ERROR; }},
        {"send", [&] { return send(s, "x", 1, 0) == SOCKET_ERROR; }},
        {"recv", [&] { return recv(s, bytes, sizeof bytes, 0) == SOCKET_ERROR; }},
        {"shutdown", [&] { return shutdown(s, SD_BOTH) == SOCKET_ERROR; }},
        {"getsockopt",
         [&] {
             return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&option), &optionLength) ==
                    SOCKET_ERROR;
         }},
        {"getsockname",
         [&] { return getsockname(s, reinterpret_cast<SOCKADDR*>(&in), &length) == SOCKET_ERROR; }},
        {"ioctlsocket", [&] { return ioctlsocket(s, FIONREAD, &count) == SOCKET_ERROR; }},
        {"select",
         [&] {
             FDSET set;
             FdZero(&set);
             FdSet(s, &set);
             const TIMEVAL none{0, 0};
             // WinSock ignores the first argument of select, so 0 does for any socket.
             return select(0, &set, nullptr, nullptr, &none) == SOCKET_ERROR;
         }},
        {"gethostname", [&] { return gethostname(name, static_cast<int>(sizeof name)) == SOCKET_ERROR; }},
        {"gethostbyname", [] { return gethostbyname("127.0.0.1") == nullptr; }},
        {"local addresses",
         [&] { return GetLocalIPv4Addresses(addresses) == SOCKET_ERROR && addresses.empty(); }},
        {"TIPSocket::Open", [] { return !TIPSocket().Open(); }},
        {"TIPSocket::Wait", [&] { return !open.Wait(1, 0); }},
        {"TIPSocket::Send", [&] { return open.Send("x", 1, 0) == 0; }},
        {"TIPSocket::BytesAvailable", [&] { return open.BytesAvailable() == -1; }},
        {"ResolveHost",
         [] {
             TIPAddress out(0x12345678u);
             return !ResolveHost(out, "127.0.0.1") && out.Address == 0;
         }},
        {"GetLocalAddresses",
         [] {
             TStringList list;
             list.Add("stale");
             return GetLocalAddresses(&list) == 0 && list.Count() == 0;
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        // Reset before each call, so that the code found afterwards can only come from that call.
        WSASetLastError(0);
        EXPECT_TRUE(call.failed());
        EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    }
    EXPECT_TRUE(open.IsOpen()) << "a refused wait is no failed connection";
    AnsiString text;
    EXPECT_TRUE(GetSystemMessage(WSANOTINITIALISED, text));
    EXPECT_NE(text.find("WSAStartup"), AnsiString::npos) << text;

    // The conversions need no library, as in WinSock.
    TIPAddress converted(0);
    EXPECT_TRUE(StringToAddress(converted, "127.0.0.1"));
    EXPECT_EQ(AddressToString(converted), "127.0.0.1");
    EXPECT_EQ(htons(0x1234), 0x3412);

    // The refused release still lets the descriptor go.
    const int fd = static_cast<int>(s);
    open.Close();
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// ---- An object without a socket, and calls that must not touch the socket

class SocketBasics : public WinsockTest {};

TEST_F(SocketBasics, WithoutASocketEverythingFails) {
    TIPSocket socket;
    EXPECT_EQ(socket.Socket, 0u);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.LineTerminator, "\r\n");
    EXPECT_EQ(socket.TerminatorLength, 2);
    // The first argument picks the condition: 0 for readable, 1 for writable, 2 for exceptional.
    // The second is the time-out in milliseconds.
    EXPECT_FALSE(socket.Wait(0, 0));
    EXPECT_FALSE(socket.Wait(1, 10));
    EXPECT_EQ(socket.BytesAvailable(), -1);
    char buffer[4];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 10), 0);
    EXPECT_EQ(socket.Send("ab", 2, 10), 0);
    EXPECT_EQ(socket.ReadLine(10), "");
    EXPECT_FALSE(socket.IsListening());
    TIPAddress address(0);
    EXPECT_FALSE(socket.GetLocalAddress(address));
    EXPECT_FALSE(socket.Shutdown(2));
    socket.Close();
    socket.Close();
    EXPECT_EQ(socket.Socket, 0u);
}

TEST_F(SocketBasics, OpenGivesANonZeroSocketAndReopenReplacesIt) {
    TIPSocket socket;
    ASSERT_TRUE(socket.Open());
    EXPECT_TRUE(socket.IsOpen());
    // 0 stands for no socket in this object, so a real one must never carry that number.
    EXPECT_NE(socket.Socket, 0u);
    EXPECT_FALSE(socket.IsListening());
    // Open needs no Close before it, which the connect tests below use to start afresh after a
    // failure.
    ASSERT_TRUE(socket.Open());
    EXPECT_TRUE(socket.IsOpen());
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Socket, 0u);
}

TEST_F(SocketBasics, ZeroBytesLeaveTheSocketAlone) {
    TSocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    pair.client.Close(); // even a dead peer is not noticed by a call that moves nothing
    char buffer[1];
    EXPECT_EQ(pair.server->Receive(buffer, 0, 10), 0);
    EXPECT_EQ(pair.server->Send("x", 0, 10), 0);
    EXPECT_TRUE(pair.server->IsOpen());
}

TEST_F(SocketBasics, BindPortZeroGetsThePortTheSystemChose) {
    TIPSocket listener;
    TIPAddress address(0);
    ASSERT_TRUE(ListenOnLoopback(listener, address));
    EXPECT_EQ(address.Address, LoopbackAddress);
    EXPECT_NE(address.Port, 0);
    EXPECT_TRUE(listener.IsListening());

    // A second bind to the same endpoint fails with the system's own text.
    TIPSocket other;
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(other.Bind(address));
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(ErrorText(WSAGetLastError()), "Address already in use");
}

TEST_F(SocketBasics, AServerThatClosedItsConnectionsCanListenOnItsPortAgain) {
    TIPAddress address(0);
    {
        TSocketPair pair;
        ASSERT_TRUE(MakePair(pair));
        // Copied out of the block because the pair, and with it its address, is gone when the same
        // port is bound again.
        address = pair.address;
        // The server end closes first, as the web server does after each answer, so the
        // connection waits out TIME_WAIT on the listening port.
        pair.server->Close();
        char byte = 0;
        // Receive sees the end of the stream and closes this end too, which completes the close
        // and leaves the server end in TIME_WAIT.
        EXPECT_EQ(pair.client.Receive(&byte, 1, 5000), 0);
        pair.listener.Close();
    }
    TIPSocket again;
    ASSERT_TRUE(again.Open());
    // Without address reuse on the socket, a connection in TIME_WAIT would make this bind fail
    // with the address in use.
    EXPECT_TRUE(again.Bind(address)) << ErrorText(WSAGetLastError());
    EXPECT_TRUE(again.Listen(16));
}

// ---- Data over a connection

class SocketData : public WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        ASSERT_TRUE(MakePair(pair));
    }
    TSocketPair pair;
};

TEST_F(SocketData, AcceptReportsThePeerAndDataFlowsBothWays) {
    TIPAddress clientEnd(0);
    ASSERT_TRUE(pair.client.GetLocalAddress(clientEnd));
    // Accept once more to see the peer endpoint it reports.
    TIPSocket second;
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(second.Connect(pair.address, -1));
    ASSERT_TRUE(pair.listener.WaitForRead(10000));
    TIPAddress peer(0);
    // Accept hands back a new object that the caller has to delete.
    std::unique_ptr<TIPSocket> accepted(pair.listener.Accept(peer));
    ASSERT_NE(accepted, nullptr);
    EXPECT_TRUE(accepted->IsOpen());
    TIPAddress secondEnd(0);
    ASSERT_TRUE(second.GetLocalAddress(secondEnd));
    EXPECT_EQ(peer.Address, LoopbackAddress);
    // Both clients have the loopback address, so only the port shows which of them was accepted.
    EXPECT_EQ(peer.Port, secondEnd.Port);

    ASSERT_TRUE(SendText(pair.client, "hello"));
    char buffer[16] = {};
    EXPECT_EQ(pair.server->Receive(buffer, 5, 5000), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_TRUE(SendText(*pair.server, "back"));
    EXPECT_TRUE(pair.client.Wait(0, 5000));
    EXPECT_EQ(pair.client.Receive(buffer, 4, 5000), 4);
    EXPECT_EQ(std::string(buffer, 4), "back");
    EXPECT_TRUE(pair.client.Wait(1, 0)) << "an idle connection is writable";
    EXPECT_FALSE(pair.client.Wait(2, 10)) << "and has no exceptional condition";
    EXPECT_FALSE(pair.client.Wait(0, 10));
}

TEST_F(SocketData, ReceiveStopsAtTheTimeOutWithWhatCameAndStaysOpen) {
    ASSERT_TRUE(SendText(pair.client, "abc"));
    ASSERT_TRUE(pair.server->Wait(0, 5000));
    EXPECT_EQ(pair.server->BytesAvailable(), 3);
    char buffer[8];
    // Receive tries for all 8 bytes until the 100 ms are over, then gives the 3 it has instead of
    // failing.
    EXPECT_EQ(pair.server->Receive(buffer, 8, 100), 3);
    EXPECT_TRUE(pair.server->IsOpen());
    EXPECT_EQ(pair.server->BytesAvailable(), 0);
}

TEST_F(SocketData, PeerClosingEndsReceiveWithZeroAndClosesTheSocket) {
    ASSERT_TRUE(SendText(pair.client, "ab"));
    pair.client.Close();
    char buffer[8];
    // After two bytes Receive still wants six more, meets the end of the stream, closes the socket
    // and gives the 2 it got.
    EXPECT_EQ(pair.server->Receive(buffer, 8, 5000), 2) << "the bytes before the close still come";
    EXPECT_FALSE(pair.server->IsOpen());
    EXPECT_EQ(pair.server->Receive(buffer, 8, 100), 0);
}

TEST_F(SocketData, WritingToAGonePeerNeverRaisesSigpipe) {
    // The default action would end the test program.
    struct sigaction old {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &old);
    pair.client.Close();
    std::vector<char> block(64 * 1024, 'x');
    int total = 0;
    // The first sends can still succeed, since the data only goes into a local buffer and the
    // peer's reset comes back later. Hence up to 64 blocks of 64 KB, 4 MB in all.
    for (int i = 0; i < 64 && pair.server->IsOpen(); ++i)
        total += pair.server->Send(block.data(), static_cast<int>(block.size()), 1000);
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_FALSE(pair.server->IsOpen());
    EXPECT_LT(total, 64 * 64 * 1024);
}

TEST_F(SocketData, SendToAPeerThatStopsReadingEndsAtTheTimeOut) {
    // Far more than both ends' buffers hold: once they are full, the wait's time-out must
    // end the call, not a send that waits until the peer reads.
    std::vector<char> block(32 * 1024 * 1024, 'x');
    // -1 means that Send has not returned yet; its own results are 0 or more.
    std::atomic<int> sent{-1};
    std::thread sender([&] { sent = pair.server->Send(block.data(), static_cast<int>(block.size()), 300); });
    const auto start = Clock::now();
    while (sent < 0 && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read before the close below: closing the peer lets a stuck Send return and would overwrite
    // the -1 that shows it was stuck.
    const int result = sent;
    pair.client.Close(); // frees a sender that is still stuck
    sender.join();
    ASSERT_GE(result, 0) << "Send still blocked long after its time-out";
    EXPECT_GT(result, 0);
    EXPECT_LT(result, static_cast<int>(block.size()));
    EXPECT_TRUE(pair.server->IsOpen()) << "a time-out leaves the connection open";
}

TEST_F(SocketData, BlockingSendIntoAFullSocketReturnsWhatFitted) {
    // No readiness wait before the calls: once nothing fits, a send must come back with 0
    // instead of waiting for the peer to read.
    std::vector<char> block(1024 * 1024, 'x');
    std::atomic<bool> done{false};
    long long total = 0;
    int last = -1;
    std::thread sender([&] {
        // At most 1000 sends of 1 MB, 1,048,576,000 bytes, so total still fits the int that
        // Receive takes further down.
        for (int i = 0; i < 1000; ++i) {
            last = send(pair.server->Socket, block.data(), static_cast<int>(block.size()), 0);
            // The value that ends the loop is kept in last and not added to total: 0 means a full
            // socket, a negative value an error.
            if (last <= 0)
                break;
            total += last;
        }
        done = true;
    });
    const auto start = Clock::now();
    while (!done && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before the close below, which would let a stuck sender finish and set done as well.
    const bool returned = done;
    if (!returned)
        pair.client.Close(); // frees a sender that is still stuck
    sender.join();
    ASSERT_TRUE(returned) << "a send into a full socket waited for the peer";
    EXPECT_EQ(last, 0);
    ASSERT_GT(total, 0);
    EXPECT_TRUE(pair.server->IsOpen());
    // Every byte counted as sent is on its way.
    std::vector<char> arrived(static_cast<std::size_t>(total) + 1);
    EXPECT_EQ(pair.client.Receive(arrived.data(), static_cast<int>(total), 5000), total);
    EXPECT_EQ(pair.client.Receive(arrived.data(), 1, 200), 0) << "nothing beyond what was counted";
}

// ---- ReadLine

struct TLineCase {
    // Also becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::string sent;     // what the peer sends, in one go
    std::string expected; // the line
    std::string rest;     // what stays in the socket
};

class ReadLineCases : public SocketData, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(ReadLineCases, TakesOneLineAndLeavesTheRest) {
    const TLineCase& c = GetParam();
    ASSERT_TRUE(SendText(pair.client, c.sent));
    EXPECT_EQ(pair.server->ReadLine(5000), c.expected);
    EXPECT_TRUE(pair.server->IsOpen());
    std::string rest(c.rest.size(), '\0');
    if (!rest.empty()) {
        ASSERT_EQ(pair.server->Receive(rest.data(), static_cast<int>(rest.size()), 5000),
                  static_cast<int>(rest.size()));
    }
    EXPECT_EQ(rest, c.rest);
    // Together with the rest read above, this shows that ReadLine took the line and its terminator
    // and not a byte more.
    EXPECT_EQ(pair.server->BytesAvailable(), 0);
}

// With its two terminator bytes this line is exactly MaxLineLength long and still accepted. Adding
// "yz" fills that length before a terminator comes, so the line is dropped: the result is empty
// and "\r\nnext" stays in the socket.
const std::string longLine(MaxLineLength - 2, 'x');

// The zero-byte case states its lengths, 5 bytes sent and 3 expected, because a plain literal
// would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineCases,
    ::testing::Values(TLineCase{"Plain", "abc\r\n", "abc", ""}, TLineCase{"Blank", "\r\n", "", ""},
                      TLineCase{"BareLineFeedStays", "a\nb\r\n", "a\nb", ""},
                      TLineCase{"CarriageReturnBeforeTerminator", "a\r\r\n", "a\r", ""},
                      TLineCase{"ZeroByteKept", std::string("a\0b\r\n", 5), std::string("a\0b", 3), ""},
                      TLineCase{"BytesBehindStay", "GET / HTTP/1.1\r\nHost: x\r\n\r\nbody", "GET / HTTP/1.1",
                                "Host: x\r\n\r\nbody"},
                      TLineCase{"LongestLine", longLine + "\r\nnext", longLine, "next"},
                      TLineCase{"OverlongLineDropped", longLine + "yz\r\nnext", "", "\r\nnext"}),
    [](const ::testing::TestParamInfo<TLineCase>& info) { return std::string(info.param.name); });

TEST_F(SocketData, ReadLineFindsATerminatorSplitAcrossArrivals) {
    // The first arrival ends on half of the terminator, so ReadLine has to remember the carriage
    // return over the next wait and may not test each arrival by itself.
    ASSERT_TRUE(SendText(pair.client, "ab\r"));
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SendText(pair.client, "\ncd\r\n");
    });
    EXPECT_EQ(pair.server->ReadLine(5000), "ab");
    EXPECT_EQ(pair.server->ReadLine(5000), "cd");
    later.join();
}

TEST_F(SocketData, ReadLineTimeOutDropsThePartialLineAndStaysOpen) {
    ASSERT_TRUE(SendText(pair.client, "abc"));
    const auto start = Clock::now();
    EXPECT_EQ(pair.server->ReadLine(200), "");
    EXPECT_GE(MsSince(start), 190);
    EXPECT_TRUE(pair.server->IsOpen());
    EXPECT_EQ(pair.server->BytesAvailable(), 0) << "the three bytes are taken and lost";
    // The next line is "de" and not "abcde", because nothing of the partial line is kept in the
    // object.
    ASSERT_TRUE(SendText(pair.client, "de\r\n"));
    EXPECT_EQ(pair.server->ReadLine(5000), "de");
}

TEST_F(SocketData, ReadLinePeerClosingMidLineClosesTheSocket) {
    ASSERT_TRUE(SendText(pair.client, "abc"));
    pair.client.Close();
    EXPECT_EQ(pair.server->ReadLine(5000), "");
    EXPECT_FALSE(pair.server->IsOpen());
}

// ---- A signal during a wait

void NoOp(int) {}

class SignalDuringWait : public SocketData {
protected:
    // Without a handler, SIGUSR1 would end the test program. The old action is kept in old_ and
    // put back in TearDown.
    void SetUp() override {
        SocketData::SetUp();
        struct sigaction action {};
        action.sa_handler = NoOp; // no SA_RESTART: the system call returns EINTR
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &old_);
    }
    void TearDown() override {
        sigaction(SIGUSR1, &old_, nullptr);
        SocketData::TearDown();
    }
    // Runs work on a thread, pelts it with signals, then sends the data it waits for.
    template <typename Work> void Pelt(Work work, const std::string& data) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        for (int i = 0; i < 20 && !done; ++i) {
            // The signal goes to the worker alone, not to the process, so that it meets the thread
            // that waits. The handle stays valid until the join even if the worker has ended. 20
            // signals 10 ms apart take 200 ms, far less than the 20 s the waits allow.
            pthread_kill(worker.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(done) << "the wait ended when the signal came";
        SendText(pair.client, data);
        worker.join();
    }
    struct sigaction old_ {};
};

TEST_F(SignalDuringWait, ReadLineWaitIsResumed) {
    AnsiString line;
    Pelt([&] { line = pair.server->ReadLine(20000); }, "late\r\n");
    EXPECT_EQ(line, "late");
    EXPECT_TRUE(pair.server->IsOpen());
}

TEST_F(SignalDuringWait, ReceiveWaitIsResumed) {
    char buffer[4] = {};
    int got = 0;
    Pelt([&] { got = pair.server->Receive(buffer, 4, 20000); }, "data");
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
}

// ---- Connect

class SocketConnect : public WinsockTest {
protected:
    // A listener whose queue is full and that nobody accepts: a further connect stays pending.
    void FillBacklog() {
        ASSERT_TRUE(ListenOnLoopback(full, fullAddress, 1));
        for (int i = 0; i < 16; ++i) {
            auto client = std::make_unique<TIPSocket>();
            ASSERT_TRUE(client->Open());
            // A connect that does not complete within 300 ms shows that the queue is full.
            // Connects that succeed are kept in queued, because closing them could free their
            // places.
            if (!client->Connect(fullAddress, 300))
                return;
            queued.push_back(std::move(client));
        }
        FAIL() << "the listener's queue never filled";
    }
    TIPSocket full;
    TIPAddress fullAddress{0};
    std::vector<std::unique_ptr<TIPSocket>> queued;
};

TEST_F(SocketConnect, ConnectsWithAndWithoutTimeOut) {
    TIPSocket listener;
    TIPAddress address(0);
    ASSERT_TRUE(ListenOnLoopback(listener, address));
    // -1 connects without a time-out, 5000 with one; both ways must behave alike.
    for (int timeout : {-1, 5000}) {
        SCOPED_TRACE(timeout);
        TIPSocket client;
        ASSERT_TRUE(client.Open());
        EXPECT_TRUE(client.Connect(address, timeout));
        EXPECT_TRUE(client.IsOpen());
        // Blocking again afterwards: a send and a receive behave as usual.
        EXPECT_TRUE(SendText(client, "x"));
        char byte;
        // Nobody accepts this connection and nothing is sent back, so 0 comes from the 50 ms
        // running out, not from a close.
        EXPECT_EQ(client.Receive(&byte, 1, 50), 0);
        EXPECT_TRUE(client.IsOpen());
    }
}

TEST_F(SocketConnect, RefusedConnectFailsWithTheSystemError) {
    TIPAddress address(0);
    {
        // The listener only serves to find a port; at the end of the block it is closed and nobody
        // listens there.
        TIPSocket gone;
        ASSERT_TRUE(ListenOnLoopback(gone, address));
    }
    for (int timeout : {-1, 5000}) {
        SCOPED_TRACE(timeout);
        TIPSocket client;
        ASSERT_TRUE(client.Open());
        EXPECT_FALSE(client.Connect(address, timeout));
        EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
        EXPECT_TRUE(client.IsOpen()) << "the caller closes a failed socket";
    }
}

TEST_F(SocketConnect, PendingConnectEndsAtTheTimeOut) {
    FillBacklog();
    TIPSocket client;
    ASSERT_TRUE(client.Open());
    EXPECT_FALSE(client.Connect(fullAddress, 0)) << "0 fails whenever the connect is pending";

    ASSERT_TRUE(client.Open());
    const auto start = Clock::now();
    EXPECT_FALSE(client.Connect(fullAddress, 400));
    EXPECT_GE(MsSince(start), 390);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_TRUE(client.IsOpen());
}

TEST_F(SocketConnect, CancelFlagEndsAPendingConnect) {
    FillBacklog();
    char flag = 1;
    TIPSocket client;
    ASSERT_TRUE(client.Open());
    auto start = Clock::now();
    // The last argument is the value that means cancelled; the flag already holds it.
    EXPECT_FALSE(client.Connect(fullAddress, 60000, &flag, 1)) << "already cancelled: one poll only";
    // Half of the 60 s time-out, so a return before it must come from the flag.
    EXPECT_LT(MsSince(start), 30000);

    // Cancelled from another thread while the connect waits.
    flag = 0;
    ASSERT_TRUE(client.Open());
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Connect reads the flag on the other thread at the same time, so a plain write would be a
        // data race.
        std::atomic_ref<char>(flag).store(7);
    });
    start = Clock::now();
    EXPECT_FALSE(client.Connect(fullAddress, 60000, &flag, 7));
    EXPECT_LT(MsSince(start), 30000);
    canceller.join();
}

TEST_F(SocketConnect, WaitWorksForDescriptorsAbove1023) {
    TSocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    // Move the server end to a high descriptor number, as a busy server may get.
    int high = -1;
    // An fd_set covers descriptors 0 to 1023, so a wait built on it could not hold 1500. F_DUPFD
    // gives the lowest free descriptor from target upward, or -1 when that lies above the
    // process's limit.
    for (int target : {1500, 3000, 10000}) {
        high = fcntl(static_cast<int>(pair.server->Socket), F_DUPFD_CLOEXEC, target);
        if (high >= 1024)
            break;
    }
    if (high < 1024)
        GTEST_SKIP() << "no descriptor above 1023 available";
    TIPSocket highEnd;
    // The object takes over the duplicate by hand, since no Open ran for it.
    highEnd.Socket = static_cast<SOCKET>(high);
    highEnd.Opened = true;
    // Give up the low number without a shutdown, which would end the connection itself.
    closesocket(pair.server->Socket);
    // The number can be handed out again after the close, so the pair must no longer refer to it.
    pair.server->Socket = 0;
    // Nothing has been sent yet: the high descriptor must report not readable first, then give the
    // line that follows.
    EXPECT_FALSE(highEnd.Wait(0, 0));
    ASSERT_TRUE(SendText(pair.client, "hi\r\n"));
    EXPECT_EQ(highEnd.ReadLine(5000), "hi");
}

} // namespace
