// The camera stand-in itself, seen from a plain socket client.
#include "LoopbackCamera.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The lengths are given because both frames contain zero bytes; built from the bare literal, this
// one would end after two bytes and the next after one.
const std::string PelcoD("\xFF\x01\x00\x04\x20\x00\x25", 7);
const std::string PelcoP("\xA0\x00\x00\x04\x20\x00\xAF\x2B", 8);

// Connects to 127.0.0.1:port; error() tells why when it did not.
class TClient {
public:
    explicit TClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            error_ = errno;
    }
    ~TClient() { Close(); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    int Fd() const { return fd_; }
    int Error() const { return error_; }
    // Forgetting the descriptor makes a second call harmless: the destructor runs after an
    // explicit Close, when the number may already belong to another socket.
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    bool SendAll(const std::string& data) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
        // SIGPIPE would end the whole test program. A partial send counts as failure.
        return send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }

    // Reads until count bytes came, the stream ended or 10 s passed.
    std::string Receive(std::size_t count) {
        std::string data;
        while (data.size() < count) {
            char buffer[4096];
            // Asks for no more than is still missing, so later bytes stay in the socket for the
            // next call.
            const ssize_t got = ReadOnce(buffer, std::min(sizeof buffer, count - data.size()));
            if (got <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        return data;
    }

    // Reads what is left to the end: 0 for an orderly end, else the errno of the read
    // that failed; -1 when nothing ended within 10 s.
    int ReadToEnd() {
        for (;;) {
            char buffer[4096];
            const ssize_t got = ReadOnce(buffer, sizeof buffer);
            if (got == 0)
                return 0;
            if (got < 0)
                return errno == EAGAIN ? -1 : errno;
        }
    }

private:
    // Waits up to 10 s for each read, so a caller's loop starts a new wait after every piece. A
    // hang-up or socket error also wakes the poll, and recv then reports it as 0 or an errno.
    ssize_t ReadOnce(char* buffer, std::size_t size) {
        pollfd item{fd_, POLLIN, 0};
        if (poll(&item, 1, 10000) != 1) {
            // Gives a timeout the errno that ReadToEnd turns into -1, which keeps it apart from a
            // broken connection.
            errno = EAGAIN;
            return -1;
        }
        return recv(fd_, buffer, size, MSG_DONTWAIT);
    }

    int fd_ = -1;
    int error_ = 0;
};

TEST(LoopbackCamera, RecordsPiecesInOrderWithTheirTimes) {
    TLoopbackCamera camera;
    EXPECT_FALSE(camera.Connected());
    EXPECT_EQ(camera.LastByteTime(), TLoopbackCamera::TClock::time_point());
    TClient client(camera.Port());
    ASSERT_EQ(client.Error(), 0);
    ASSERT_TRUE(camera.WaitForConnection());
    EXPECT_EQ(camera.ConnectionCount(), 1);

    const std::string pieces[] = {PelcoD.substr(0, 2), PelcoD.substr(2), PelcoP};
    std::string sent;
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(client.SendAll(piece));
        sent += piece;
        // Waiting for the running total, 2, 7 and then 15 bytes, keeps TCP from merging two pieces
        // into one read. A piece may still arrive split, hence at least three chunks below and not
        // exactly three.
        ASSERT_TRUE(camera.WaitForBytes(sent.size()));
    }
    EXPECT_EQ(camera.Received(), sent);
    const auto chunks = camera.ReceivedChunks();
    ASSERT_GE(chunks.size(), std::size(pieces));
    std::string joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        joined += chunks[i].second;
        if (i > 0) {
            // Equal times are allowed, as two reads can fall on the same clock tick.
            EXPECT_LE(chunks[i - 1].first, chunks[i].first);
        }
    }
    EXPECT_EQ(joined, sent);
    EXPECT_EQ(camera.LastByteTime(), chunks.back().first);

    camera.ClearReceived();
    EXPECT_EQ(camera.Received(), "");
    EXPECT_TRUE(camera.ReceivedChunks().empty());
    // With the record cleared, the 15 earlier bytes must no longer satisfy a wait, so this one has
    // to time out.
    EXPECT_FALSE(camera.WaitForBytes(1, 50));
    ASSERT_TRUE(client.SendAll("x"));
    ASSERT_TRUE(camera.WaitForBytes(1));
    EXPECT_EQ(camera.Received(), "x");
}

TEST(LoopbackCamera, SendsToThePeerOnlyWhenConnected) {
    TLoopbackCamera camera;
    EXPECT_FALSE(camera.Send(PelcoD));
    TClient client(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    ASSERT_TRUE(camera.Send(PelcoD));
    ASSERT_TRUE(camera.Send("\x01"));
    EXPECT_EQ(client.Receive(PelcoD.size() + 1), PelcoD + "\x01");
}

TEST(LoopbackCamera, NewConnectionReplacesTheOld) {
    TLoopbackCamera camera;
    TClient first(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    TClient second(camera.Port());
    ASSERT_EQ(second.Error(), 0);
    // The second connect can succeed while still queued at the listener, so the end of the first
    // stream is the sign that the camera has moved on. It must come before the count and the send.
    EXPECT_EQ(first.ReadToEnd(), 0);
    EXPECT_EQ(camera.ConnectionCount(), 2);
    ASSERT_TRUE(camera.Send("2"));
    EXPECT_EQ(second.Receive(1), "2");
    ASSERT_TRUE(second.SendAll("from second"));
    ASSERT_TRUE(camera.WaitForBytes(11));
    EXPECT_EQ(camera.Received(), "from second");
}

TEST(LoopbackCamera, SeesThePeerGo) {
    TLoopbackCamera camera;
    TClient client(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    ASSERT_TRUE(client.SendAll(PelcoD));
    client.Close();
    ASSERT_TRUE(camera.WaitForDisconnection());
    // The bytes were sent ahead of the close, so they must already be recorded once the
    // disconnection is reported; no separate wait for them is needed.
    EXPECT_EQ(camera.Received(), PelcoD);
    EXPECT_FALSE(camera.Send(PelcoD));
}

// One way for the camera to end a connection, held as a member pointer so that one test body
// serves each case, with the result ReadToEnd should give at the client.
struct TEndCase {
    const char* name;
    void (TLoopbackCamera::*end)();
    int clientSees; // 0: the end of the stream
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const TEndCase& item, std::ostream* out) {
    *out << item.name;
}

class LoopbackCameraEnd : public ::testing::TestWithParam<TEndCase> {};

TEST_P(LoopbackCameraEnd, PeerSeesHowTheConnectionEnded) {
    TLoopbackCamera camera;
    TClient client(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    ASSERT_TRUE(client.SendAll(PelcoD));
    // The camera must have read everything before it closes: closing a socket with unread data
    // makes Linux send a reset, and the Close case would then see ECONNRESET instead of 0.
    ASSERT_TRUE(camera.WaitForBytes(PelcoD.size()));
    (camera.*GetParam().end)();
    EXPECT_FALSE(camera.Connected());
    EXPECT_EQ(client.ReadToEnd(), GetParam().clientSees);
    // Still listening for the next one.
    TClient next(camera.Port());
    EXPECT_TRUE(camera.WaitForConnection());
    EXPECT_EQ(camera.ConnectionCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Ends, LoopbackCameraEnd,
                         ::testing::Values(TEndCase{"Close", &TLoopbackCamera::CloseConnection, 0},
                                           TEndCase{"Reset", &TLoopbackCamera::ResetConnection, ECONNRESET}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoopbackCamera, FloodSendsWholeChunksAndLetsFramesInBetween) {
    TLoopbackCamera camera;
    TClient client(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());

    std::mutex mutex;
    std::string stream;
    int end = -1;
    // Drains the stream while the flood runs, since full socket buffers would otherwise hold up
    // the camera's sends. The mutex guards stream and end, which the main thread shares.
    std::thread reader([&] {
        for (;;) {
            // Receives outside the lock, so that received() can look at the size while this thread
            // waits for data.
            const std::string got = client.Receive(4096);
            std::lock_guard lock(mutex);
            stream += got;
            // A short result means that the stream ended or a wait timed out; ReadToEnd then tells
            // which, as 0 or -1.
            if (got.size() < 4096)
                break;
        }
        std::lock_guard lock(mutex);
        end = client.ReadToEnd();
    });
    auto received = [&] {
        std::lock_guard lock(mutex);
        return stream.size();
    };

    camera.StartFlood(PelcoD);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for 700 bytes so that the first frame goes out in mid-flood. The deadline keeps a
    // stalled flood from looping here forever.
    while (received() < 100 * PelcoD.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(camera.Send(PelcoP));
    camera.StopFlood();
    // Goes after the chunk under way, and nothing of the flood follows it.
    EXPECT_TRUE(camera.Send(PelcoP));
    // Has to precede the join, because the reader finishes when the stream ends. After the join
    // the stream is read without the lock.
    camera.CloseConnection();
    reader.join();

    EXPECT_EQ(end, 0);
    std::size_t chunks = 0, frames = 0, at = 0;
    // Walks the stream from one boundary to the next, 7 bytes for a flood chunk and 8 for a frame.
    // The two differ in their first byte, so a frame that landed inside a chunk would match
    // neither pattern and be reported.
    while (at < stream.size()) {
        if (stream.compare(at, PelcoD.size(), PelcoD) == 0) {
            ++chunks;
            at += PelcoD.size();
        } else if (stream.compare(at, PelcoP.size(), PelcoP) == 0) {
            ++frames;
            at += PelcoP.size();
        } else {
            ADD_FAILURE() << "broken chunk at byte " << at;
            break;
        }
    }
    EXPECT_GE(chunks, 100u);
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(stream.substr(stream.size() - PelcoP.size()), PelcoP);
}

TEST(LoopbackCamera, FloodEndsWhenThePeerGoes) {
    TLoopbackCamera camera;
    auto client = std::make_unique<TClient>(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    camera.StartFlood(PelcoD);
    EXPECT_EQ(client->Receive(PelcoD.size()), PelcoD);
    client.reset();
    ASSERT_TRUE(camera.WaitForDisconnection());

    TClient next(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    ASSERT_TRUE(camera.Send("n"));
    // The first byte on the new connection must be this one, which shows that the flood did not
    // carry over from the old peer.
    EXPECT_EQ(next.Receive(1), "n");
}

TEST(LoopbackCamera, StoppedReadingBlocksThePeerUntilItResumes) {
    TLoopbackCamera camera;
    TClient client(camera.Port());
    ASSERT_TRUE(camera.WaitForConnection());
    camera.StopReading(true);
    // Without O_NONBLOCK the send loop would hang once the buffers fill; with it, the full state
    // shows up as EAGAIN.
    fcntl(client.Fd(), F_SETFL, fcntl(client.Fd(), F_GETFL) | O_NONBLOCK);

    std::string block(1 << 16, '\0');
    // The pattern repeats every 251 bytes, which does not divide the usual buffer sizes: losing
    // 4096 bytes would shift what follows by 80 and show in the comparison.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i % 251);
    std::string sent;
    // The peer's sends stop going through long before this much.
    const std::size_t limit = std::size_t(256) << 20;
    for (;;) {
        const ssize_t put = send(client.Fd(), block.data(), block.size(), MSG_NOSIGNAL);
        if (put < 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
        // A send may take just part of the block, so only the accepted bytes join the expected
        // data. The next send starts again at the front of the block.
        sent += block.substr(0, static_cast<std::size_t>(put));
        ASSERT_LT(sent.size(), limit);
    }
    EXPECT_LT(camera.Received().size(), sent.size());

    camera.StopReading(false);
    ASSERT_TRUE(camera.WaitForBytes(sent.size(), 30000));
    // Compares inside EXPECT_TRUE so that a mismatch does not print both strings, which can run to
    // megabytes.
    EXPECT_TRUE(camera.Received() == sent);
}

TEST(RefusingPort, RefusesConnections) {
    TRefusingPort port;
    ASSERT_GT(port.Port(), 0);
    EXPECT_EQ(TClient(port.Port()).Error(), ECONNREFUSED);

    // This call returns a bare number with no object to hold, and repeated calls must give the
    // same port, still refusing.
    const int shared = RefusingLoopbackPort();
    EXPECT_EQ(RefusingLoopbackPort(), shared);
    EXPECT_EQ(TClient(shared).Error(), ECONNREFUSED);
}

} // namespace
