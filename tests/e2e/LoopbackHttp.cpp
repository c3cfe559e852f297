/*
 * Finds a free loopback port and fetches one page over plain sockets. HttpGet works on a
 * non-blocking socket and waits in poll against a single deadline, so connecting and reading share
 * timeoutMs between them.
 */
#include "LoopbackHttp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in address is still 0, which asks the kernel to pick a free one; getsockname then
    // tells which.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

std::string HttpGet(int port, const std::string& path, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const auto end = Clock::now() + milliseconds(timeoutMs);
    // Clamped at 0 because poll takes a negative time-out as no limit.
    auto left = [&] {
        return static_cast<int>(
            std::max<long>(0, std::chrono::duration_cast<milliseconds>(end - Clock::now()).count()));
    };
    std::string answer;
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A refused connection also makes the socket writable, so SO_ERROR decides whether the connect
    // succeeded.
    if (!connected && errno == EINPROGRESS) {
        pollfd item{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = poll(&item, 1, left()) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                    error == 0;
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test.
    // The loop reads until the server closes, the usual end of an HTTP/1.0 answer; on a time-out
    // it keeps what has arrived.
    if (connected && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        for (;;) {
            pollfd item{fd, POLLIN, 0};
            if (poll(&item, 1, left()) != 1)
                break;
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return answer;
}
