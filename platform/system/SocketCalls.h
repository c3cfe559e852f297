// The system's socket calls behind WinSock.h, with plain types, so that the two headers'
// names never meet. Each returns -1 (or null) with errno set on failure; a call cut short
// by a signal is resumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SocketCalls {

// A new descriptor, never 0 (0 means "no socket" above), closed on exec.
int Socket(int family, int type, int protocol);
int Close(int fd);
int Shutdown(int fd, int how);
// IPv4 endpoints: address and port both in network order.
int BindIPv4(int fd, std::uint32_t address, std::uint16_t port);
int Listen(int fd, int backlog);
int AcceptIPv4(int fd, std::uint32_t& address, std::uint16_t& port);
// A blocking connect that a signal cuts short is waited out; a non-blocking one gives
// EINPROGRESS.
int ConnectIPv4(int fd, std::uint32_t address, std::uint16_t port);
// Sends what fits now, which may be less than length, and never waits for room: a
// blocking socket with none gives 0, a non-blocking one -1 with EWOULDBLOCK.
long Send(int fd, const void* data, std::size_t length);
long Recv(int fd, void* buffer, std::size_t length, bool peek);
int GetIntOption(int fd, int level, int option, int& value);
int GetSockNameIPv4(int fd, std::uint32_t& address, std::uint16_t& port);
int BytesWaiting(int fd, int& count);
int SetNonBlocking(int fd, bool nonBlocking);

struct TPollItem {
    int fd;
    bool wantRead, wantWrite, wantExcept;
    bool canRead, canWrite, hasExcept, invalid;
};
// Waits until one item is ready or timeoutMs passes (negative: no limit); the number of
// ready items, 0 after the time-out. Signals do not end the wait early.
int Poll(std::vector<TPollItem>& items, long long timeoutMs);

// getaddrinfo's answer for an IPv4 stream host: 0, or its EAI_ code (EAI_SYSTEM with errno).
int LookupIPv4(const char* name, std::vector<std::uint32_t>& addresses);
int LookupErrorSystem();
int HostName(char* name, std::size_t length);
int InterfaceAddressesIPv4(std::vector<std::uint32_t>& addresses);
// inet_aton: true and the address in network order, or false.
bool ParseIPv4(const char* text, std::uint32_t& address);
bool FormatIPv4(std::uint32_t address, char* buffer, std::size_t size);

} // namespace SocketCalls
