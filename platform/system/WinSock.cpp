/*
 * Translates WinSock-shaped calls into SocketCalls, converting handles, address structures and
 * errors between the two. A call on a socket first checks the start count, then turns its handle
 * into a descriptor, checks its other arguments, and only then reaches the system. Failures are
 * kept as the thread's last error while the call returns SOCKET_ERROR, INVALID_SOCKET or null. The
 * start count is shared by all threads, so a WSAStartup must succeed before the socket and host
 * name calls can work.
 */
#include "WinSock.h"

#include "SocketCalls.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Makes the test and the change of startCount one step, so two threads releasing at once cannot
// take it below zero.
std::mutex startLock;
// Changed under startLock; read without it by every call, which only asks whether it is 0.
std::atomic<int> startCount{0};
// Guarded by startLock. While non-zero, WSAStartup returns it and leaves both the count and the
// caller's data alone.
int startFailure = 0;

int Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return SOCKET_ERROR;
}

// errno must still hold the failed call's value, so nothing that could change it may run between
// that call and this one.
int FailFromErrno() {
    return Fail(errno);
}

// WinSock refuses every call while no WSAStartup is in effect.
bool NotStarted() {
    // The count may drop to 0 right after this test; a call already past it still goes on to the
    // system.
    if (startCount.load(std::memory_order_acquire) > 0)
        return false;
    Fail(WSANOTINITIALISED);
    return true;
}

// The upper limit keeps the cast to int from going negative: 0x80000000 is refused here instead of
// becoming a negative descriptor.
bool NamesADescriptor(SOCKET s) {
    return s != 0 && s != INVALID_SOCKET && s <= 0x7FFFFFFFu;
}

// The descriptor behind a handle, or -1 (with the last error set) for none.
int Descriptor(SOCKET s) {
    if (!NamesADescriptor(s)) {
        Fail(WSAENOTSOCK);
        return -1;
    }
    return static_cast<int>(s);
}

// The same, and -1 while the library is not started.
int StartedDescriptor(SOCKET s) {
    // The start check comes first, so a bad handle before WSAStartup reports WSANOTINITIALISED and
    // not WSAENOTSOCK.
    return NotStarted() ? -1 : Descriptor(s);
}

int Result(int result) {
    return result < 0 ? FailFromErrno() : 0;
}

// The cast keeps the comparison signed. Without it a negative length would convert to a huge
// unsigned value and pass.
bool IPv4Length(int length) {
    return length >= static_cast<int>(sizeof(SOCKADDR_IN));
}

// What WinSock answers for the empty name: this computer's own addresses. Those of its
// host name; else the first interface that is up (loopback left out); else loopback.
void LocalHostAddresses(std::vector<std::uint32_t>& addresses, std::string& name) {
    // Zeroed and offered one byte short, so the text stays terminated even if the host name fills
    // the space.
    char host[1024] = {};
    if (SocketCalls::HostName(host, sizeof host - 1) == 0 && host[0] != '\0') {
        // Set before the lookup, so the name is kept even when the address has to come from an
        // interface or loopback.
        name = host;
        if (SocketCalls::LookupIPv4(host, addresses) == 0 && !addresses.empty())
            return;
    }
    std::vector<std::uint32_t> interfaces;
    if (SocketCalls::InterfaceAddressesIPv4(interfaces) == 0 && !interfaces.empty()) {
        // assign replaces whatever an unsuccessful lookup may have left; only the first interface
        // is given.
        addresses.assign(1, interfaces.front());
        return;
    }
    addresses.assign(1, htonl(0x7F000001u));
}

} // namespace

// Adding a socket twice keeps one entry, and a set that already holds 64 sockets is left
// unchanged.
void FdSet(SOCKET socket, FDSET* set) {
    for (unsigned i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == socket)
            return;
    }
    if (set->fd_count < FD_SETSIZE_SOCKETS)
        set->fd_array[set->fd_count++] = socket;
}

bool FdIsSet(SOCKET socket, const FDSET* set) {
    for (unsigned i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == socket)
            return true;
    }
    return false;
}

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // The low byte is the major version: 0x0002 asks for 2.0, passes, and is answered with 1.1
    // below, while 0x0100 has major 0 and is refused. The code is returned directly, not stored as
    // the last error.
    if ((versionRequested & 0xFF) < 1)
        return WSAVERNOTSUPPORTED;
    std::lock_guard<std::mutex> guard(startLock);
    if (startFailure != 0)
        return startFailure;
    if (data != nullptr) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = 0x0101;
        data->wHighVersion = 0x0101;
        std::strcpy(data->szDescription, "POSIX sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    startCount.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

int WSACleanup() {
    std::lock_guard<std::mutex> guard(startLock);
    if (startCount.load(std::memory_order_relaxed) == 0)
        return Fail(WSANOTINITIALISED);
    // No descriptor is closed here, even when the count reaches 0; closesocket still closes them
    // afterwards.
    startCount.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

// Shares its value with GetLastError, so read it before another call can overwrite it.
int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}
void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

void SetWSAStartupFailure(int error) {
    std::lock_guard<std::mutex> guard(startLock);
    startFailure = error;
}

SOCKET socket(int family, int type, int protocol) {
    if (NotStarted())
        return INVALID_SOCKET;
    const int fd = SocketCalls::Socket(family, type, protocol);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s) {
    if (NotStarted()) {
        // WinSock has dropped its sockets at the last release; the descriptor goes too,
        // so that none stays open behind a handle that can no longer be closed.
        if (NamesADescriptor(s))
            SocketCalls::Close(static_cast<int>(s));
        return SOCKET_ERROR;
    }
    const int fd = Descriptor(s);
    return fd < 0 ? SOCKET_ERROR : Result(SocketCalls::Close(fd));
}

int shutdown(SOCKET s, int how) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Fail(WSAEINVAL);
    return Result(SocketCalls::Shutdown(fd, how));
}

int bind(SOCKET s, const SOCKADDR* address, int length) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // Must precede the cast below, which reads a whole SOCKADDR_IN from the caller's memory.
    if (address == nullptr || !IPv4Length(length))
        return Fail(WSAEINVAL);
    if (address->sa_family != AF_INET)
        return Fail(EAFNOSUPPORT);
    const auto* in = reinterpret_cast<const SOCKADDR_IN*>(address);
    return Result(SocketCalls::BindIPv4(fd, in->sin_addr.s_addr, in->sin_port));
}

int listen(SOCKET s, int backlog) {
    const int fd = StartedDescriptor(s);
    return fd < 0 ? SOCKET_ERROR : Result(SocketCalls::Listen(fd, backlog));
}

SOCKET accept(SOCKET s, SOCKADDR* address, int* length) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return INVALID_SOCKET;
    // Checked before accepting: a refusal afterwards would leave the new connection open with no
    // handle returned for it. With a null address, length is not looked at.
    if (address != nullptr && (length == nullptr || !IPv4Length(*length))) {
        Fail(WSAEINVAL);
        return INVALID_SOCKET;
    }
    std::uint32_t peer = 0;
    std::uint16_t port = 0;
    const int accepted = SocketCalls::AcceptIPv4(fd, peer, port);
    if (accepted < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    if (address != nullptr) {
        // Starts zeroed, so sin_zero reaches the caller as zeros. The port and address are already
        // in network order.
        SOCKADDR_IN in{};
        in.sin_family = AF_INET;
        in.sin_port = port;
        in.sin_addr.s_addr = peer;
        std::memcpy(address, &in, sizeof in);
        *length = sizeof in;
    }
    return static_cast<SOCKET>(accepted);
}

int connect(SOCKET s, const SOCKADDR* address, int length) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (address == nullptr || !IPv4Length(length))
        return Fail(WSAEINVAL);
    if (address->sa_family != AF_INET)
        return Fail(EAFNOSUPPORT);
    const auto* in = reinterpret_cast<const SOCKADDR_IN*>(address);
    // After WSAEWOULDBLOCK the connect is still running; the caller waits for writability with
    // select, then reads SO_ERROR through getsockopt for the outcome.
    if (SocketCalls::ConnectIPv4(fd, in->sin_addr.s_addr, in->sin_port) == 0)
        return 0;
    // WinSock reports a pending non-blocking connect as "would block".
    return Fail(errno == EINPROGRESS ? WSAEWOULDBLOCK : errno);
}

int send(SOCKET s, const char* data, int length, int flags) {
    (void)flags;
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // A negative length must stop here, since the cast to size_t would turn -1 into an enormous
    // count.
    if (length < 0 || (data == nullptr && length > 0))
        return Fail(WSAEINVAL);
    const long sent = SocketCalls::Send(fd, data, static_cast<std::size_t>(length));
    return sent < 0 ? FailFromErrno() : static_cast<int>(sent);
}

// A result of 0 is not a failure: on a stream socket it means the peer has finished sending,
// unless length was 0. Only MSG_PEEK is taken from flags.
int recv(SOCKET s, char* buffer, int length, int flags) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0))
        return Fail(WSAEINVAL);
    const long got = SocketCalls::Recv(fd, buffer, static_cast<std::size_t>(length), (flags & MSG_PEEK) != 0);
    return got < 0 ? FailFromErrno() : static_cast<int>(got);
}

int getsockopt(SOCKET s, int level, int option, char* value, int* length) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // Options are read as one int, so the caller's buffer must have room for that; *length then
    // returns the size written.
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int)))
        return Fail(WSAEINVAL);
    int number = 0;
    if (SocketCalls::GetIntOption(fd, level, option, number) != 0)
        return FailFromErrno();
    // Copied bytewise because a char buffer need not be aligned for an int.
    std::memcpy(value, &number, sizeof number);
    *length = sizeof number;
    return 0;
}

int getsockname(SOCKET s, SOCKADDR* address, int* length) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (address == nullptr || length == nullptr || !IPv4Length(*length))
        return Fail(WSAEINVAL);
    std::uint32_t local = 0;
    std::uint16_t port = 0;
    if (SocketCalls::GetSockNameIPv4(fd, local, port) != 0)
        return FailFromErrno();
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = local;
    std::memcpy(address, &in, sizeof in);
    *length = sizeof in;
    return 0;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    const int fd = StartedDescriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // Both commands need the argument: FIONREAD writes the count to it, FIONBIO reads the on/off
    // choice from it.
    if (argument == nullptr)
        return Fail(WSAEINVAL);
    if (command == FIONREAD) {
        int count = 0;
        if (SocketCalls::BytesWaiting(fd, count) != 0)
            return FailFromErrno();
        *argument = static_cast<unsigned long>(count);
        return 0;
    }
    if (command == FIONBIO)
        return Result(SocketCalls::SetNonBlocking(fd, *argument != 0));
    return Fail(WSAEINVAL);
}

// Merges the sets into one poll list, waits, then shrinks each set to its ready members. Until the
// poll has succeeded the sets are untouched, so a failed call leaves them as given. A socket ready
// in two sets counts twice in the result.
int select(int ignored, FDSET* readSet, FDSET* writeSet, FDSET* exceptSet, const TIMEVAL* timeout) {
    (void)ignored;
    if (NotStarted())
        return SOCKET_ERROR;
    std::vector<SocketCalls::TPollItem> items;
    std::vector<SOCKET> handles;
    // handles and items run in parallel, one entry for each distinct socket. A read set {5, 7} and
    // a write set {7} give two items, the one for 7 wanting both. kind is 0 for read, 1 for write,
    // 2 for except.
    auto add = [&](FDSET* set, int kind) -> bool {
        if (set == nullptr)
            return true;
        for (unsigned i = 0; i < set->fd_count && i < FD_SETSIZE_SOCKETS; ++i) {
            const int fd = Descriptor(set->fd_array[i]);
            if (fd < 0)
                return false;
            std::size_t at = 0;
            while (at < handles.size() && handles[at] != set->fd_array[i])
                ++at;
            if (at == handles.size()) {
                handles.push_back(set->fd_array[i]);
                items.push_back({fd, false, false, false, false, false, false, false});
            }
            (kind == 0 ? items[at].wantRead : kind == 1 ? items[at].wantWrite : items[at].wantExcept) = true;
        }
        return true;
    };
    if (!add(readSet, 0) || !add(writeSet, 1) || !add(exceptSet, 2))
        return SOCKET_ERROR;
    // With no socket in any set the call fails at once, so it cannot serve as a plain sleep.
    if (items.empty())
        return Fail(WSAEINVAL);
    long long timeoutMs = -1;
    if (timeout != nullptr) {
        // Refusing negative parts keeps the result from being confused with the -1 for no limit.
        // One second and 1500 microseconds give 1000 + 2499 / 1000 = 1002 ms; zero for both gives
        // 0.
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return Fail(WSAEINVAL);
        // Rounded up, so that a wait of some microseconds still waits.
        timeoutMs = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    }
    if (SocketCalls::Poll(items, timeoutMs) < 0)
        return FailFromErrno();
    // One invalid descriptor fails the whole call, before any set is changed.
    for (const auto& item : items) {
        if (item.invalid)
            return Fail(WSAENOTSOCK);
    }
    int ready = 0;
    // Compacts in place; kept never overtakes i, so no unread entry is overwritten. From {5, 7, 9}
    // with 7 and 9 ready, the set becomes {7, 9} and ready grows by 2.
    auto keep = [&](FDSET* set, int kind) {
        if (set == nullptr)
            return;
        unsigned kept = 0;
        for (unsigned i = 0; i < set->fd_count && i < FD_SETSIZE_SOCKETS; ++i) {
            std::size_t at = 0;
            // Needs no end test, because add has already entered every member of the sets in
            // handles.
            while (handles[at] != set->fd_array[i])
                ++at;
            const auto& item = items[at];
            if (kind == 0 ? item.canRead : kind == 1 ? item.canWrite : item.hasExcept)
                set->fd_array[kept++] = set->fd_array[i];
        }
        set->fd_count = kept;
        ready += static_cast<int>(kept);
    };
    keep(readSet, 0);
    keep(writeSet, 1);
    keep(exceptSet, 2);
    return ready;
}

WORD htons(WORD value) {
    // The cast drops the bits shifted above 16: 0x1234 gives 0x123412, then 0x3412.
    return static_cast<WORD>((value >> 8) | (value << 8));
}
WORD ntohs(WORD value) {
    return htons(value);
}
DWORD htonl(DWORD value) {
    // Swaps unconditionally, which gives network order on a little-endian machine: 0x7F000001
    // becomes 0x0100007F.
    return __builtin_bswap32(value);
}
DWORD ntohl(DWORD value) {
    return htonl(value);
}

DWORD inet_addr(const char* text) {
    std::uint32_t address = 0;
    if (text == nullptr || !SocketCalls::ParseIPv4(text, address))
        return INADDR_NONE;
    return address;
}

const char* InetNtopA(int family, const void* address, char* buffer, std::size_t size) {
    if (family != AF_INET || address == nullptr || buffer == nullptr) {
        Fail(EAFNOSUPPORT);
        return nullptr;
    }
    DWORD value;
    std::memcpy(&value, address, sizeof value);
    if (!SocketCalls::FormatIPv4(value, buffer, size)) {
        FailFromErrno();
        return nullptr;
    }
    return buffer;
}

int gethostname(char* name, int length) {
    if (NotStarted())
        return SOCKET_ERROR;
    if (name == nullptr || length <= 0)
        return Fail(WSAEINVAL);
    if (SocketCalls::HostName(name, static_cast<std::size_t>(length)) != 0)
        return FailFromErrno();
    // A truncated name may arrive without a terminator. The length check above keeps this index
    // inside the buffer.
    name[length - 1] = '\0';
    return 0;
}

HOSTENT* gethostbyname(const char* name) {
    // The per-thread entry that WinSock hands out; the next lookup overwrites it.
    struct TEntry {
        std::string name;
        std::vector<DWORD> addresses;
        std::vector<char*> addressList;
        char* noAliases[1] = {nullptr};
        HOSTENT host{};
    };
    // host points into the other members, so they must live as long as the returned pointer is
    // used.
    thread_local TEntry entry;
    if (NotStarted())
        return nullptr;
    if (name == nullptr) {
        Fail(WSAEINVAL);
        return nullptr;
    }
    // The lookup works on locals, so a failed one leaves the thread's previous entry intact, and
    // name may even point into that entry.
    std::vector<std::uint32_t> found;
    std::string entryName = name;
    if (entryName.empty()) {
        LocalHostAddresses(found, entryName);
    } else if (const int error = SocketCalls::LookupIPv4(name, found); error != 0) {
        // A system error has its detail in errno; other lookup errors are mapped by
        // ResolverErrorCode.
        Fail(error == SocketCalls::LookupErrorSystem() ? errno : static_cast<int>(ResolverErrorCode(error)));
        return nullptr;
    }
    entry.name = entryName;
    entry.addresses.assign(found.begin(), found.end());
    entry.addressList.clear();
    // The pointers refer to the vector's own elements, so they are taken only once it is
    // completely filled.
    for (DWORD& address : entry.addresses)
        entry.addressList.push_back(reinterpret_cast<char*>(&address));
    // Callers find the end of the list by this null.
    entry.addressList.push_back(nullptr);
    entry.host.h_name = entry.name.data();
    entry.host.h_aliases = entry.noAliases;
    entry.host.h_addrtype = AF_INET;
    entry.host.h_length = 4;
    entry.host.h_addr_list = entry.addressList.data();
    return &entry.host;
}

// The list is cleared on failure, so no old addresses remain; finding none is still a success and
// returns 0.
int GetLocalIPv4Addresses(std::vector<DWORD>& addresses) {
    if (NotStarted()) {
        addresses.clear();
        return SOCKET_ERROR;
    }
    std::vector<std::uint32_t> found;
    if (SocketCalls::InterfaceAddressesIPv4(found) != 0) {
        addresses.clear();
        return FailFromErrno();
    }
    addresses.assign(found.begin(), found.end());
    return 0;
}
