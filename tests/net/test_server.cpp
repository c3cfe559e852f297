/*
 * Runs a TServerThread on a loopback listener and watches, through handlers that count, how it
 * serves, stops and restarts. The fixture owns the listener and the counters; a test passes both
 * to its server, and each handler gets the counters back through the client's Data pointer.
 * Handlers run on other threads, so a test polls the counters or calls Stop before it compares
 * final values. Servers are locals of the test body, so they are gone before the fixture's members
 * are.
 */
#include "Loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the handlers share with the test, through the server's data pointer.
struct TServed {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    // This flag and wiring start as true and handlers only clear them, so one bad connection still
    // shows after any number of good ones.
    std::atomic<bool> handleStored{true};
    std::atomic<bool> wiring{true};
};

TServed* DataOf(TClientThread* client) {
    return static_cast<TServed*>(client->Data);
}

// Answers one line with "echo:" and the line.
void EchoHandler(TClientThread* client) {
    TServed* served = DataOf(client);
    served->started++;
    if (client->Thread == nullptr)
        served->handleStored = false;
    if (client->Socket == nullptr || !client->Socket->IsOpen() || client->Data != client->Server->Data)
        served->wiring = false;
    // ReadLine gives an empty line when the peer is gone, so such a connection still passes
    // through here and is counted as finished.
    const AnsiString line = client->Socket->ReadLine(10000);
    SendText(*client->Socket, "echo:" + line + "\r\n");
    served->finished++;
}

// Holds its connection until the test lets it go.
void HoldingHandler(TClientThread* client) {
    TServed* served = DataOf(client);
    served->started++;
    // There is no time limit: the test must set release before it joins the thread that runs Stop.
    while (!served->release)
        std::this_thread::sleep_for(1ms);
    served->finished++;
}

void ThrowingHandler(TClientThread* client) {
    TServed* served = DataOf(client);
    served->started++;
    // The first connection (1 % 2 is 1) gets a std::runtime_error, the second (2 % 2 is 0) an int,
    // which a catch for std::exception alone would let through.
    if (served->started % 2 == 0)
        throw 42;
    throw std::runtime_error("handler failed");
}

template <typename Predicate> bool WaitFor(Predicate done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class Server : public WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        ASSERT_TRUE(ListenOnLoopback(listener, address, 64));
    }
    // Connects and sends one line; the client for the answer.
    std::unique_ptr<TIPSocket> Client(const std::string& line) {
        auto client = std::make_unique<TIPSocket>();
        // ASSERT macros return without a value and cannot stand in a function with a result, so a
        // failure here is recorded and the test goes on.
        EXPECT_TRUE(client->Open());
        EXPECT_TRUE(client->Connect(address, 10000));
        // An empty line sends nothing at all, not even the terminator, which leaves a reading
        // handler waiting.
        if (!line.empty()) {
            EXPECT_TRUE(SendText(*client, line + "\r\n"));
        }
        return client;
    }
    TIPSocket listener;
    TIPAddress address{0};
    TServed served;
};

TEST_F(Server, StartAndStopReportByResult) {
    TServerThread server(&listener, EchoHandler, false, &served);
    EXPECT_EQ(server.PollTimeoutMs, 1000);
    EXPECT_EQ(server.Thread, nullptr);
    EXPECT_FALSE(server.Stop()) << "no thread to stop";
    server.PollTimeoutMs = 50;
    EXPECT_TRUE(server.Start());
    EXPECT_FALSE(server.Start()) << "already holds a thread";
    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(server.Thread, nullptr);
    EXPECT_FALSE(server.Stop());
    // A stopped object keeps its flag: started again, its loop ends at once.
    EXPECT_TRUE(server.Start());
    // The thread has ended by itself, but the server still holds its handle, so the next Stop has
    // something to release and gives true.
    EXPECT_EQ(WaitForSingleObject(server.Thread, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(server.Stop());
}

TEST_F(Server, ServesEachConnectionOnItsOwnThread) {
    auto server = std::make_unique<TServerThread>(&listener, EchoHandler, true, &served);
    server->PollTimeoutMs = 50;
    auto client = Client("hello");
    EXPECT_EQ(client->ReadLine(10000), "echo:hello");
    // A peer that goes at once is still handled, after its thread handle was stored.
    Client("").reset();
    ASSERT_TRUE(WaitFor([&] { return served.finished == 2; }));
    EXPECT_TRUE(served.handleStored);
    EXPECT_TRUE(served.wiring);
    // The handler's thread closed the connection when it was done.
    char byte;
    // Receive gives 0 for a time-out as well; only IsOpen turning false shows that the peer
    // closed.
    EXPECT_EQ(client->Receive(&byte, 1, 10000), 0);
    EXPECT_FALSE(client->IsOpen());
    server.reset(); // the destructor stops the server
    EXPECT_TRUE(listener.IsListening()) << "the listening socket stays the owner's";
}

TEST_F(Server, StopWaitsForTheConnectionBeingServed) {
    TServerThread server(&listener, HoldingHandler, true, &served);
    server.PollTimeoutMs = 50;
    auto client = Client("");
    ASSERT_TRUE(WaitFor([&] { return served.started == 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        EXPECT_TRUE(server.Stop());
        stopped = true;
    });
    // Six poll rounds of 50 ms: a Stop that waited only for the accept loop would have returned by
    // now.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(stopped) << "Stop returned while a connection was still served";
    EXPECT_EQ(served.finished, 0);
    served.release = true;
    stopper.join();
    EXPECT_EQ(served.finished, 1);
    // Exchanging 0 for 0 never changes the count; it is an atomic read.
    EXPECT_EQ(InterlockedCompareExchange(&server.ConnectionCount, 0, 0), 0);
}

TEST_F(Server, ConnectionArrivingWhileStopWaitsIsStillServed) {
    TServerThread server(&listener, EchoHandler, false, &served);
    server.PollTimeoutMs = 60000; // Stop must wait for this one long wait to end
    ASSERT_TRUE(server.Start());
    auto first = Client("one");
    EXPECT_EQ(first->ReadLine(10000), "echo:one");
    std::this_thread::sleep_for(100ms); // the loop is back in its wait
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        EXPECT_TRUE(server.Stop());
        stopped = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(stopped);
    // This connection ends the 60 s wait the loop is in, so Stop can return soon after it is
    // served.
    auto late = Client("two");
    EXPECT_EQ(late->ReadLine(10000), "echo:two");
    stopper.join();
    EXPECT_EQ(served.finished, 2);
    EXPECT_EQ(InterlockedCompareExchange(&server.ConnectionCount, 0, 0), 0);
}

TEST_F(Server, ThrowingHandlerClosesItsConnectionAndDoesNotHoldStopUp) {
    TServerThread server(&listener, ThrowingHandler, true, &served);
    server.PollTimeoutMs = 50;
    for (int i = 0; i < 2; ++i) {
        auto client = Client("x");
        char byte;
        EXPECT_EQ(client->Receive(&byte, 1, 10000), 0);
        EXPECT_FALSE(client->IsOpen()) << "the connection was closed";
    }
    EXPECT_TRUE(WaitFor([&] { return InterlockedCompareExchange(&server.ConnectionCount, 0, 0) == 0; }));
    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(served.started, 2);
}

TEST_F(Server, ListenerThatStopsListeningEndsTheLoop) {
    TServerThread server(&listener, EchoHandler, true, &served);
    server.PollTimeoutMs = 50;
    ASSERT_TRUE(listener.Shutdown(2));
    EXPECT_EQ(WaitForSingleObject(server.Thread, 20000), WAIT_OBJECT_0);
    EXPECT_FALSE(server.Start()) << "the finished thread is held until Stop";
    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(server.Thread, nullptr);
}

TEST_F(Server, ManyConcurrentConnectionsAreAllServed) {
    constexpr int count = 200;
    TServerThread server(&listener, EchoHandler, true, &served);
    server.PollTimeoutMs = 50;
    // All connect first, so that every handler waits at the same time.
    std::vector<std::unique_ptr<TIPSocket>> clients;
    // 200 is more than the listener's queue of 64, so the server has to accept while clients still
    // connect.
    for (int i = 0; i < count; ++i)
        clients.push_back(Client(""));
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(SendText(*clients[i], "n" + std::to_string(i) + "\r\n"));
    int answered = 0;
    for (int i = 0; i < count; ++i)
        answered += clients[i]->ReadLine(20000) == "echo:n" + std::to_string(i) ? 1 : 0;
    EXPECT_EQ(answered, count);
    // A client can have its answer before the handler counts itself finished; Stop waits for the
    // handlers, which makes the count final.
    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(served.finished, count);
    EXPECT_EQ(InterlockedCompareExchange(&server.ConnectionCount, 0, 0), 0);
}

} // namespace
