// One IPv4 TCP stream socket (camera link, listening socket or accepted connection), the
// IPv4 address helpers, the counted start of the socket library and the server threads.
#pragma once

#include "Classes.h"
#include "SysUtils.h"
#include "Threads.h"
#include "WinSock.h"

#include <atomic>
#include <cstdint>

// An IPv4 endpoint: the address in network byte order, the port in host byte order.
struct TIPAddress {
    std::uint32_t Address;
    std::uint16_t Port;

    explicit TIPAddress(std::uint32_t address = 0) : Address(address), Port(0) {}
};

// Looks the host (a name or a dotted address) up; the first IPv4 address, or Address 0
// and false. Port is left alone.
bool ResolveHost(TIPAddress& out, const AnsiString& host);
// The dotted-decimal text of the address.
AnsiString AddressToString(const TIPAddress& address);
// Address := the text read as inet_addr reads it (INADDR_NONE when it is no address);
// true unless that is INADDR_NONE. Port is left alone.
bool StringToAddress(TIPAddress& out, const AnsiString& text);
// "address:port", such as 127.0.0.1:8000.
AnsiString AddressAndPortToString(const TIPAddress& address);
// Fills the list with the machine's own IPv4 addresses as dotted text; the line count.
int GetLocalAddresses(TStrings* list);

// Counted, process-wide start and release of the socket library (main thread only).
bool StartupWinsock();
bool CleanupWinsock();
bool IsWinsockReady();

// The longest line ReadLine takes, terminator included.
constexpr int MaxLineLength = 8192;

class TIPSocket {
public:
    TIPSocket();
    ~TIPSocket();
    TIPSocket(const TIPSocket&) = delete;
    TIPSocket& operator=(const TIPSocket&) = delete;

    bool IsOpen() const { return Opened; }
    void SetLineTerminator(const AnsiString& text);

    bool Open();
    void Close();
    bool Bind(TIPAddress address);
    bool Listen(int backlog);
    bool IsListening();
    // A new socket for one pending connection (the caller owns it), or null.
    TIPSocket* Accept(TIPAddress& peer);
    // timeoutMs below 0: a plain blocking connect. Otherwise the attempt ends after
    // timeoutMs or as soon as *cancelFlag equals cancelValue (cancelFlag may be null; it may
    // be set from another thread through std::atomic_ref<char>).
    bool Connect(TIPAddress address, int timeoutMs, char* cancelFlag = nullptr, char cancelValue = 0);
    bool GetLocalAddress(TIPAddress& out);
    // how: 0 ends receiving, 1 sending, 2 both.
    bool Shutdown(char how);
    // mode 0: readable, 1: writable, else an exceptional condition; at most ms milliseconds.
    bool Wait(unsigned char mode, int ms);
    bool WaitForRead(int ms) { return Wait(0, ms); }
    int BytesAvailable();
    bool SetBlocking(bool blocking);
    // Up to size bytes, each wait bounded by timeoutMs; a closed or failed connection
    // closes the socket. Never negative.
    int Receive(void* buffer, int size, int timeoutMs);
    int Send(const void* data, int length, int timeoutMs);
    // One line without its terminator; the empty text after a time-out or an overlong line
    // (the socket stays open) or a closed connection (the socket is closed). The bytes
    // behind the line stay in the socket.
    AnsiString ReadLine(int timeoutMs);

    SOCKET Socket;
    bool Opened;
    int RecvFlags;
    int SendFlags;
    AnsiString LineTerminator;
    const char* TerminatorData;
    int TerminatorLength;
};

class TClientThread;
class TServerThread;

// Serves one accepted connection: reads Socket and Data of the given object.
using TConnectionHandler = void (*)(TClientThread* client);

// The accept thread: waits for connections on the listening socket and starts one
// TClientThread for each.
class TServerThread {
public:
    TServerThread(TIPSocket* listener, TConnectionHandler handler, bool start, void* data);
    ~TServerThread();
    TServerThread(const TServerThread&) = delete;
    TServerThread& operator=(const TServerThread&) = delete;

    bool Start();
    // Ends the accept thread, then waits for every connection thread it started.
    bool Stop();
    void CallHandler(TClientThread* client);
    // The accept loop, on the accept thread.
    void Execute();

    // Read anew before every wait, so a change after Start applies from the next wait.
    std::atomic<int> PollTimeoutMs;
    TIPSocket* Listener;
    HANDLE Thread;
    std::atomic<bool> Terminated;
    TConnectionHandler Handler;
    void* Data;
    // Changed only by InterlockedIncrement and InterlockedDecrement.
    LONG ConnectionCount;
};

// One connection thread: runs the server's handler once with the accepted socket, then
// closes the connection and deletes itself.
class TClientThread {
public:
    // The thread is created held back; the creator lets it run with ResumeThread(Thread).
    TClientThread(TIPSocket* socket, TServerThread* server, void* data);
    ~TClientThread();
    TClientThread(const TClientThread&) = delete;
    TClientThread& operator=(const TClientThread&) = delete;

    void Execute();

    TIPSocket* Socket;
    void* Data;
    HANDLE Thread;
    std::atomic<bool> Terminated;
    TServerThread* Server;
};

DWORD ServerThreadProc(void* server);
DWORD ClientThreadProc(void* client);

#include "UnittipsocketHttp.h"
