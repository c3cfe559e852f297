// The web server under a crowd of connections that never finish their request: each one
// holds a connection thread of its own until the 10 s request deadline closes it, while a
// fresh request is still answered at once.
#include "WebHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Every connection costs the server a system thread. Under ThreadSanitizer each thread
// carries a large shadow state and 1000 of them make the run crawl; 200 still hold far
// more connections than the listen backlog and show the same behaviour.
#if defined(__SANITIZE_THREAD__)
constexpr int WantedConnections = 200;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int WantedConnections = 200;
#else
constexpr int WantedConnections = 1000;
#endif
#else
constexpr int WantedConnections = 1000;
#endif

constexpr auto Deadline = 10s;
constexpr auto TrickleEvery = 5s;
constexpr int FreshRequests = 9;
constexpr auto FreshSpacing = 300ms;
constexpr auto FreshMedianBound = 100ms;
constexpr auto FreshEachBound = 1s;

const char* const ServerName = "Orbiton 5.6 (Serwer)   KORMIL 2011";
const char* const Page = "<html>sterowanie kamerą</html>\r\n";
const std::string FreshRequest = "GET / HTTP/1.1\r\n\r\n";
// What a trickling client sends, one byte at a time: a request line that never ends.
const std::string Trickle = "GET /?cmd=3&id=1&speed=32 HTTP/1.1";

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Each held connection needs two descriptors here, the client's and the server's. Raises
// the soft limit as far as the hard one allows and tells how many connections fit.
int ConnectionsThatFit(int wanted) {
    const rlim_t reserve = static_cast<rlim_t>(OpenDescriptors()) + 64;
    const rlim_t needed = 2 * static_cast<rlim_t>(wanted) + reserve;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return wanted;
    const int fit = limit.rlim_cur > reserve ? static_cast<int>((limit.rlim_cur - reserve) / 2) : 0;
    std::printf("note: the open-file hard limit of %llu descriptors holds only %d of %d connections; "
                "the test holds %d\n",
                static_cast<unsigned long long>(limit.rlim_max), fit, wanted, fit);
    return fit;
}

int ConnectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// One connection that never completes its request: silent, or one byte every 5 s.
struct THeldClient {
    int fd = -1;
    bool trickles = false;
    std::size_t sent = 0;
    TClock::time_point connected{};
    TClock::time_point nextByte{};
    TClock::time_point closed{};
    std::string received; // the server must answer none of them
};

void SendNextByte(THeldClient& client) {
    const char byte = Trickle[client.sent % Trickle.size()];
    if (::send(client.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
        ++client.sent;
    client.nextByte += TrickleEvery;
}

// Reads what is waiting; true once the server has ended the connection.
bool ServerClosed(THeldClient& client) {
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            client.received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        return true; // an orderly end, or a reset when a byte was still unread
    }
}

// Whatever is still open when the test ends early is closed with it.
struct THeldClients : std::vector<THeldClient> {
    using std::vector<THeldClient>::vector;
    ~THeldClients() {
        for (const THeldClient& client : *this)
            if (client.fd >= 0)
                ::close(client.fd);
    }
};

struct TFresh {
    TClock::duration took{};
    int held = 0; // slow connections still open when it was sent
    THttpAnswer answer;
};

TEST(WebLoad, SilentAndTricklingConnectionsAreHeldToTheirDeadlineWhileFreshRequestsAreServed) {
    const int count = ConnectionsThatFit(WantedConnections);
    ASSERT_GT(count, 0) << "the open-file limit leaves no room for a single held connection";
    TWebHarness server;
    server.Data.ServerName = ServerName;
    server.Data.Page = Page;
    ASSERT_TRUE(server.Start(2000)); // the poll time of the main window's server
    // With the accept thread, and any helper thread a sanitizer starts with the first one.
    const int threadsServing = ThreadCount();

    THeldClients clients(static_cast<std::size_t>(count));
    std::atomic<int> held{0};
    // Connections go in small groups, each seen started by the server before the next: the
    // backlog of 10 would otherwise hold the handshake back and delay a connection's start.
    constexpr int Group = 5;
    for (int i = 0; i < count; ++i) {
        THeldClient& client = clients[static_cast<std::size_t>(i)];
        client.fd = ConnectToLoopback(server.Port());
        ASSERT_GE(client.fd, 0) << "connection " << i << ": " << std::strerror(errno);
        client.connected = TClock::now();
        client.trickles = i % 2 == 1;
        client.nextByte = client.connected;
        if (client.trickles)
            SendNextByte(client);
        held = i + 1;
        if ((i + 1) % Group == 0 || i + 1 == count) {
            // one connection thread each, beside the accept thread
            const auto waitEnd = TClock::now() + 5s;
            while (ThreadCount() < threadsServing + i + 1 && TClock::now() < waitEnd)
                std::this_thread::sleep_for(1ms);
            ASSERT_GE(ThreadCount(), threadsServing + i + 1)
                << "the server runs no thread of its own for some of " << i + 1 << " connections";
        }
    }

    std::vector<TFresh> fresh(FreshRequests);
    std::thread freshClient([&] {
        const auto start = TClock::now();
        for (int k = 0; k < FreshRequests; ++k) {
            std::this_thread::sleep_until(start + k * FreshSpacing);
            TFresh& f = fresh[static_cast<std::size_t>(k)];
            f.held = held;
            const auto sent = TClock::now();
            f.answer = THttpAnswer::Parse(Exchange(server.Port(), FreshRequest));
            f.took = TClock::now() - sent;
        }
    });

    // Watch every held connection until the server ends it; nothing may outlive the
    // deadline by more than the margin.
    const auto giveUp = clients.back().connected + Deadline + 5s;
    std::vector<pollfd> items;
    std::vector<std::size_t> owners;
    while (held > 0 && TClock::now() < giveUp) {
        items.clear();
        owners.clear();
        auto wake = TClock::now() + 50ms;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].fd < 0)
                continue;
            items.push_back({clients[i].fd, POLLIN, 0});
            owners.push_back(i);
            if (clients[i].trickles)
                wake = std::min(wake, clients[i].nextByte);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - TClock::now()).count();
        const int ready = ::poll(items.data(), items.size(), static_cast<int>(std::max<long long>(0, wait)));
        const auto now = TClock::now();
        for (std::size_t j = 0; ready > 0 && j < items.size(); ++j) {
            THeldClient& client = clients[owners[j]];
            if (items[j].revents != 0 && ServerClosed(client)) {
                client.closed = now;
                ::close(client.fd);
                client.fd = -1;
                --held;
            }
        }
        for (auto& client : clients)
            if (client.fd >= 0 && client.trickles && client.nextByte <= now)
                SendNextByte(client);
    }
    freshClient.join();

    std::vector<TClock::duration> took;
    for (int k = 0; k < FreshRequests; ++k) {
        const TFresh& f = fresh[static_cast<std::size_t>(k)];
        SCOPED_TRACE("fresh request " + std::to_string(k));
        EXPECT_EQ(f.held, count) << "some slow connections were closed before their deadline";
        EXPECT_EQ(f.answer.status, "HTTP/1.1 200 OK");
        EXPECT_EQ(f.answer.body, Page);
        EXPECT_LT(f.took, FreshEachBound);
        took.push_back(f.took);
    }
    std::nth_element(took.begin(), took.begin() + FreshRequests / 2, took.end());
    EXPECT_LT(took[FreshRequests / 2], FreshMedianBound)
        << "median time to answer a fresh request while " << count << " connections are held";

    int late = 0;
    int early = 0;
    int answered = 0;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        THeldClient& client = clients[i];
        const bool open = client.fd >= 0;
        if (open) {
            ::close(client.fd);
            client.fd = -1;
        }
        const auto lived = client.closed - client.connected;
        const bool isLate = open || lived > Deadline + 2s;
        const bool isEarly = !open && lived < Deadline - 500ms;
        const bool isAnswered = !client.received.empty();
        if ((isLate || isEarly || isAnswered) && late + early + answered < 5) {
            const std::string life =
                open ? "was never closed"
                     : "lived " +
                           std::to_string(
                               std::chrono::duration_cast<std::chrono::milliseconds>(lived).count()) +
                           " ms";
            ADD_FAILURE() << "connection " << i << (client.trickles ? " (trickling) " : " (silent) ") << life
                          << " and got " << client.received.size() << " bytes";
        }
        late += isLate;
        early += isEarly;
        answered += isAnswered;
    }
    EXPECT_EQ(late, 0) << "connections still open 12 s after they were made";
    EXPECT_EQ(early, 0) << "connections closed before their deadline";
    EXPECT_EQ(answered, 0) << "unfinished requests that got an answer";

    server.Stop();
    EXPECT_TRUE(server.TakeCommands().empty()) << "an unfinished request queued a command";
    // A thread that has signalled its end may take a moment to leave the process's list.
    const auto waitEnd = TClock::now() + 2s;
    while (ThreadCount() > threadsServing - 1 && TClock::now() < waitEnd)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ThreadCount(), threadsServing - 1) << "threads left over once the server has stopped";
}

} // namespace
