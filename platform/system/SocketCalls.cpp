/*
 * Wraps the Linux socket calls so that the layer above is spared their quirks: descriptor 0, calls
 * cut short by signals, SIGPIPE and sends that wait for room. Nothing is kept between calls; a
 * descriptor belongs to the caller from the moment it is returned until it is passed to Close, and
 * addresses and ports stay in network order throughout. Poll waits for readiness, and ConnectIPv4
 * also uses it to sit out an interrupted connect.
 */
#include "SocketCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// WinSock.h passes these numbers through unchanged.
static_assert(AF_INET == 2 && SOCK_STREAM == 1 && IPPROTO_TCP == 6);
static_assert(SOL_SOCKET == 1 && SO_ERROR == 4 && SO_ACCEPTCONN == 30);
static_assert(SHUT_RD == 0 && SHUT_WR == 1 && SHUT_RDWR == 2);

namespace SocketCalls {

namespace {

// Moves a descriptor off 0, which the layer above reads as "no socket".
int AwayFromZero(int fd) {
    if (fd != 0)
        return fd;
    // Takes the lowest free descriptor from 1 up and sets close-on-exec on it, since a duplicate
    // does not inherit that flag.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    // close may change errno, which has to report a failed duplication.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    // No htons: the port is in network order already, and on a little-endian machine a second swap
    // would turn 80 into 20480.
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    return in;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int Socket(int family, int type, int protocol) {
    // Setting close-on-exec in the same call leaves no gap in which another thread could start a
    // program that inherits the socket.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? -1 : AwayFromZero(fd);
}

int Close(int fd) {
    // A close cut short by a signal has still released the descriptor on Linux.
    const int result = ::close(fd);
    // Closing again could hit a descriptor that another thread has been given meanwhile.
    return result != 0 && errno == EINTR ? 0 : result;
}

int Shutdown(int fd, int how) {
    return ::shutdown(fd, how);
}

int BindIPv4(int fd, std::uint32_t address, std::uint16_t port) {
    // WinSock binds a port again while the connections a server closed wait out TIME_WAIT;
    // Linux does so only with SO_REUSEADDR, which still refuses a port another socket listens on.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in in = MakeAddress(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

int Listen(int fd, int backlog) {
    return ::listen(fd, backlog);
}

int AcceptIPv4(int fd, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in in{};
    int result;
    do {
        // accept4 overwrites length with the size of the peer's address, so each try starts from
        // the full size.
        socklen_t length = sizeof in;
        result = ::accept4(fd, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return -1;
    result = AwayFromZero(result);
    if (result < 0)
        return -1;
    address = in.sin_addr.s_addr;
    port = in.sin_port;
    return result;
}

int ConnectIPv4(int fd, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in in = MakeAddress(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0)
        return 0;
    if (errno != EINTR)
        return -1;
    // The attempt goes on in the background; wait for its outcome.
    std::vector<TPollItem> items{{fd, false, true, false, false, false, false, false}};
    if (Poll(items, -1) < 0)
        return -1;
    int error = 0;
    // Writable means only that the attempt has ended; SO_ERROR tells how, with 0 for connected.
    // Its code goes into errno, so the caller sees the same failure a direct connect would give.
    if (GetIntOption(fd, SOL_SOCKET, SO_ERROR, error) != 0)
        return -1;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

long Send(int fd, const void* data, std::size_t length) {
    // A blocking send on Linux waits until every byte is queued, however long the peer
    // takes to read, past any time-out its caller waited with. Here it takes the room
    // there is and, once none is left, returns what it has sent so far (0 when nothing
    // fitted): the caller's own bounded wait is the only wait.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    const bool blocking = (flags & O_NONBLOCK) == 0;
    const char* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    do {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed connection, which would end the program by
        // default, into an EPIPE error. MSG_DONTWAIT makes this one call non-blocking and leaves
        // the descriptor's own mode alone.
        const long result = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
            continue;
        }
        if (result == 0)
            break;
        if (errno == EINTR)
            continue;
        const bool full = errno == EAGAIN || errno == EWOULDBLOCK;
        // After a partial send the count matters more than the error, as -1 would hide the bytes
        // already queued. With 10000 bytes and room for 6000, the first round sends 6000, the
        // second finds no room, and 6000 is returned.
        if (sent > 0 || (full && blocking))
            break;
        if (full)
            errno = EWOULDBLOCK;
        return -1;
    } while (sent < length);
    return static_cast<long>(sent);
}

long Recv(int fd, void* buffer, std::size_t length, bool peek) {
    long result;
    do {
        // Peeked bytes stay queued, so the next receive gets them again.
        result = ::recv(fd, buffer, length, peek ? MSG_PEEK : 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

int GetIntOption(int fd, int level, int option, int& value) {
    socklen_t length = sizeof value;
    return ::getsockopt(fd, level, option, &value, &length);
}

int GetSockNameIPv4(int fd, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0)
        return -1;
    if (in.sin_family != AF_INET) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    address = in.sin_addr.s_addr;
    port = in.sin_port;
    return 0;
}

int BytesWaiting(int fd, int& count) {
    return ::ioctl(fd, FIONREAD, &count);
}

int SetNonBlocking(int fd, bool nonBlocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return ::fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? -1 : 0;
}

int Poll(std::vector<TPollItem>& items, long long timeoutMs) {
    std::vector<pollfd> fds(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        fds[i].fd = items[i].fd;
        fds[i].events =
            static_cast<short>((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0) |
                               (items[i].wantExcept ? POLLPRI : 0));
    }
    const long long start = NowMs();
    int result;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Counted from the start on every round, so signals do not stretch the wait: 1000 ms
            // interrupted after 300 ms goes on for 700. The cap is the largest int, poll's
            // argument type.
            const long long left = timeoutMs - (NowMs() - start);
            wait = left <= 0 ? 0 : static_cast<int>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF);
        }
        result = ::poll(fds.data(), fds.size(), wait);
        if (result >= 0 || errno != EINTR)
            break;
    }
    if (result < 0)
        return -1;
    int ready = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const short r = fds[i].revents;
        TPollItem& item = items[i];
        // A bad descriptor is flagged but not counted as ready, so the result can be 0 while an
        // item has invalid set.
        item.invalid = (r & POLLNVAL) != 0;
        // As select does, an error or hang-up counts as readable and writable.
        item.canRead = item.wantRead && (r & (POLLIN | POLLHUP | POLLERR)) != 0;
        item.canWrite = item.wantWrite && (r & (POLLOUT | POLLHUP | POLLERR)) != 0;
        item.hasExcept = item.wantExcept && (r & (POLLPRI | POLLERR)) != 0;
        if (item.canRead || item.canWrite || item.hasExcept)
            ++ready;
    }
    return ready;
}

int LookupIPv4(const char* name, std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would list an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &list);
    if (result != 0)
        return result;
    for (const addrinfo* item = list; item != nullptr; item = item->ai_next) {
        if (item->ai_family == AF_INET && item->ai_addr != nullptr && item->ai_addrlen >= sizeof(sockaddr_in))
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(item->ai_addr)->sin_addr.s_addr);
    }
    ::freeaddrinfo(list);
    // So 0 always comes with at least one address.
    if (addresses.empty())
        return EAI_NONAME;
    return 0;
}

int LookupErrorSystem() {
    return EAI_SYSTEM;
}

int HostName(char* name, std::size_t length) {
    return ::gethostname(name, length);
}

int InterfaceAddressesIPv4(std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return -1;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET)
            continue;
        // Down and loopback interfaces are passed over, so success can come with an empty list.
        if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
        bool known = false;
        for (std::uint32_t a : addresses)
            known = known || a == address;
        if (!known)
            addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return 0;
}

bool ParseIPv4(const char* text, std::uint32_t& address) {
    in_addr in{};
    // inet_aton also takes short forms and octal or hexadecimal parts: "127.1" is 127.0.0.1.
    if (::inet_aton(text, &in) == 0)
        return false;
    address = in.s_addr;
    return true;
}

bool FormatIPv4(std::uint32_t address, char* buffer, std::size_t size) {
    in_addr in{};
    in.s_addr = address;
    return ::inet_ntop(AF_INET, &in, buffer, static_cast<socklen_t>(size)) != nullptr;
}

} // namespace SocketCalls
