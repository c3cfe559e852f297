// The socket library in the shape the program's code expects: WinSock 1.1 calls on
// POSIX stream sockets. Errors are errno values (or resolver codes, see Kernel.h) kept as
// the thread's last error, so GetSystemMessage gives their text. No call ever raises
// SIGPIPE, and a call interrupted by a signal is resumed.
//
// As in WinSock, the socket calls, select and the host name calls fail with
// WSANOTINITIALISED while no WSAStartup is in effect; the byte-order, inet_addr and
// InetNtopA conversions and the readiness-set helpers work regardless.
#pragma once

#include "Kernel.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

// A socket handle; 0 never names a socket, so it can mean "none".
using SOCKET = std::uint32_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

// The numbers are Linux's own. This header and the system's socket headers never meet in
// one source: the calls reach the system through SocketCalls.h.
constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = 1;
constexpr int SO_ERROR = 4;
constexpr int SO_ACCEPTCONN = 30;
constexpr long FIONREAD = 0x541B;
constexpr long FIONBIO = 0x5421;
constexpr int MSG_PEEK = 2; // look at the waiting bytes and leave them in the socket
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
constexpr DWORD INADDR_ANY = 0;
constexpr DWORD INADDR_NONE = 0xFFFFFFFFu;

// Last-error codes of the calls.
constexpr int WSAEINTR = EINTR;
constexpr int WSAEINVAL = EINVAL;
constexpr int WSAEWOULDBLOCK = EWOULDBLOCK; // also a pending non-blocking connect
constexpr int WSAENOTSOCK = ENOTSOCK;
constexpr int WSAEADDRINUSE = EADDRINUSE;
constexpr int WSAECONNREFUSED = ECONNREFUSED;
constexpr int WSAETIMEDOUT = ETIMEDOUT;
constexpr int WSASYSNOTREADY = ENETDOWN;
// WinSock's own number: no errno value means "not started" (GetSystemMessage knows its text).
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAVERNOTSUPPORTED = EPROTONOSUPPORT;

struct IN_ADDR {
    DWORD s_addr; // network byte order
};

struct SOCKADDR {
    WORD sa_family;
    char sa_data[14];
};

struct SOCKADDR_IN {
    WORD sin_family;
    WORD sin_port; // network byte order
    IN_ADDR sin_addr;
    char sin_zero[8];
};

struct TIMEVAL {
    long tv_sec;
    long tv_usec;
};

// A readiness set: a counted array of sockets, as WinSock keeps it, so any descriptor
// number fits.
constexpr unsigned FD_SETSIZE_SOCKETS = 64;
struct FDSET {
    unsigned fd_count;
    SOCKET fd_array[FD_SETSIZE_SOCKETS];
};
inline void FdZero(FDSET* set) {
    set->fd_count = 0;
}
void FdSet(SOCKET socket, FDSET* set);
bool FdIsSet(SOCKET socket, const FDSET* set);

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

struct HOSTENT {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// Counted start and release of the library; 0 or an error code.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
// Tests: makes the next WSAStartup calls fail with this code (0 lets them succeed).
void SetWSAStartupFailure(int error);

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int bind(SOCKET s, const SOCKADDR* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SOCKADDR* address, int* length);
int connect(SOCKET s, const SOCKADDR* address, int length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int getsockopt(SOCKET s, int level, int option, char* value, int* length);
int getsockname(SOCKET s, SOCKADDR* address, int* length);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
// Readiness wait: the sets keep the sockets that are ready; the count of them, 0 after
// the time-out (null waits without limit), SOCKET_ERROR on failure. The first argument is
// ignored, as in WinSock.
int select(int ignored, FDSET* readSet, FDSET* writeSet, FDSET* exceptSet, const TIMEVAL* timeout);

WORD htons(WORD value);
WORD ntohs(WORD value);
DWORD htonl(DWORD value);
DWORD ntohl(DWORD value);
// Dotted text (the inet_aton forms: one to four parts, decimal, octal or hex) to an address
// in network order; INADDR_NONE when the text is not an address.
DWORD inet_addr(const char* text);
// An IPv4 address (network order) as dotted text into buffer; null when it does not fit.
const char* InetNtopA(int family, const void* address, char* buffer, std::size_t size);
int gethostname(char* name, int length);
// Host lookup, IPv4 only. The entry lives in a per-thread buffer that the thread's next
// lookup overwrites; null on failure with the last error set. The empty name gives this
// computer's own address, as WinSock does.
HOSTENT* gethostbyname(const char* name);
// The machine's own IPv4 addresses (network order): every interface that is up, loopback
// left out, in the system's order; 0, or SOCKET_ERROR with the last error set.
int GetLocalIPv4Addresses(std::vector<DWORD>& addresses);
