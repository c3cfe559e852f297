/*
 * Puts time limits on blocking IPv4 stream sockets and serves a listening socket with one thread
 * per accepted connection. The socket library has to be started before the other calls work. A
 * socket handle of 0 means closed; the timed reads and writes wait with select first, and close
 * the socket when the connection ends or fails, so IsOpen tells a lost connection from a time-out.
 * The accept loop hands each new socket to a connection object that runs the handler and then
 * deletes itself. ConnectionCount ties the two together: Stop does not return until it is back at
 * 0, because connection threads still use the server object.
 */
#include "Unittipsocket.h"

#include <cstring>
#include <new>
#include <vector>

// ---- IPv4 address helpers

bool ResolveHost(TIPAddress& out, const AnsiString& host) {
    const HOSTENT* entry = gethostbyname(host.c_str());
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4 ||
        entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        out.Address = 0;
        return false;
    }
    // The entry already holds the address in network byte order, as TIPAddress keeps it, so the
    // four bytes are copied unchanged.
    std::memcpy(&out.Address, entry->h_addr_list[0], 4);
    return true;
}

AnsiString AddressToString(const TIPAddress& address) {
    char text[16];
    const DWORD value = address.Address;
    if (InetNtopA(AF_INET, &value, text, sizeof text) == nullptr)
        return AnsiString();
    return text;
}

bool StringToAddress(TIPAddress& out, const AnsiString& text) {
    out.Address = inet_addr(text.c_str());
    return out.Address != INADDR_NONE;
}

AnsiString AddressAndPortToString(const TIPAddress& address) {
    return Format("%s:%i", AddressToString(address).c_str(), static_cast<int>(address.Port));
}

int GetLocalAddresses(TStrings* list) {
    if (list == nullptr)
        return 0;
    list->Clear();
    // WinSock answers the lookup of the host's own name with the addresses of its
    // interfaces; here they are asked for directly.
    std::vector<DWORD> addresses;
    // 0 means success here; after a failure the list stays empty and the result is 0.
    if (GetLocalIPv4Addresses(addresses) == 0) {
        for (DWORD address : addresses)
            list->Add(AddressToString(TIPAddress(address)));
    }
    return list->Count();
}

// ---- Counted start of the socket library

namespace {
int WinsockStartCount = 0;
}

bool StartupWinsock() {
    // Only the first start reaches the library. If that fails the count stays 0, so a later call
    // tries again.
    if (WinsockStartCount > 0) {
        ++WinsockStartCount;
    } else {
        WSADATA data;
        if (WSAStartup(0x0101, &data) == 0)
            WinsockStartCount = 1;
    }
    return WinsockStartCount > 0;
}

bool CleanupWinsock() {
    // A surplus call changes nothing and returns true. After two starts the first cleanup returns
    // false and the second, which releases the library, returns true.
    if (WinsockStartCount > 0) {
        --WinsockStartCount;
        if (WinsockStartCount == 0)
            WSACleanup();
    }
    return WinsockStartCount == 0;
}

bool IsWinsockReady() {
    return WinsockStartCount > 0;
}

// ---- TIPSocket

namespace {

SOCKADDR_IN MakeSocketAddress(const TIPAddress& address) {
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    // Only the port is swapped into network order; the address is kept that way already.
    in.sin_port = htons(address.Port);
    in.sin_addr.s_addr = address.Address;
    return in;
}

} // namespace

TIPSocket::TIPSocket()
    : Socket(0), Opened(false), RecvFlags(0), SendFlags(0), TerminatorData(""), TerminatorLength(0) {
    SetLineTerminator("\r\n");
}

TIPSocket::~TIPSocket() {
    Close();
}

void TIPSocket::SetLineTerminator(const AnsiString& text) {
    LineTerminator = text;
    // Points into the socket's own copy, so the caller's text may be a temporary. LineTerminator
    // must be changed only through this method, or the pointer and length no longer match it.
    TerminatorData = LineTerminator.c_str();
    TerminatorLength = static_cast<int>(LineTerminator.size());
}

bool TIPSocket::Open() {
    Close();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A handle of 0 is refused too, because Close and Connect read 0 as no socket.
    if (s == INVALID_SOCKET || s == 0)
        return false;
    Socket = s;
    Opened = true;
    return true;
}

void TIPSocket::Close() {
    Opened = false;
    if (Socket != 0) {
        shutdown(Socket, SD_BOTH);
        closesocket(Socket);
        // Clearing the handle makes a repeated Close harmless, which matters because Receive, Send
        // and ReadLine may close before the destructor does.
        Socket = 0;
    }
}

bool TIPSocket::Bind(TIPAddress address) {
    const SOCKADDR_IN in = MakeSocketAddress(address);
    return bind(Socket, reinterpret_cast<const SOCKADDR*>(&in), sizeof in) == 0;
}

bool TIPSocket::Listen(int backlog) {
    return listen(Socket, backlog) == 0;
}

// A failed query counts as not listening, so the accept loop also ends once its listener has been
// closed.
bool TIPSocket::IsListening() {
    int value = 0;
    int length = sizeof value;
    return getsockopt(Socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&value), &length) == 0 &&
           value != 0;
}

TIPSocket* TIPSocket::Accept(TIPAddress& peer) {
    SOCKADDR_IN in{};
    int length = sizeof in;
    const SOCKET s = accept(Socket, reinterpret_cast<SOCKADDR*>(&in), &length);
    if (s == INVALID_SOCKET || s == 0)
        return nullptr;
    TIPSocket* connection = new (std::nothrow) TIPSocket;
    if (connection == nullptr) {
        // No TIPSocket owns the handle yet, so it must be closed here or it would leak.
        closesocket(s);
        return nullptr;
    }
    connection->Socket = s;
    connection->Opened = true;
    peer.Address = in.sin_addr.s_addr;
    peer.Port = ntohs(in.sin_port);
    return connection;
}

bool TIPSocket::Connect(TIPAddress address, int timeoutMs, char* cancelFlag, char cancelValue) {
    const SOCKADDR_IN in = MakeSocketAddress(address);
    const auto* target = reinterpret_cast<const SOCKADDR*>(&in);
    if (timeoutMs < 0)
        return connect(Socket, target, sizeof in) == 0;
    // With a time limit the connect is only started here, and its outcome is then polled. A limit
    // of 0 skips the polling, so a connect still pending is reported as timed out.
    if (!SetBlocking(false))
        return false;
    bool result = false;
    if (connect(Socket, target, sizeof in) == 0) {
        result = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD start = GetTickCount();
        bool ended = false;
        while (!result && !ended && Socket != 0 && GetTickCount() - start < static_cast<DWORD>(timeoutMs)) {
            FDSET writeSet;
            FdZero(&writeSet);
            FdSet(Socket, &writeSet);
            // Slices of 1000 microseconds let the cancel flag be checked about once a millisecond,
            // instead of only after the whole time limit.
            TIMEVAL pause{0, 1000};
            if (select(0, nullptr, &writeSet, nullptr, &pause) == 1) {
                int error = 0;
                int length = sizeof error;
                // Being writable is not enough: the connect counts as made only when SO_ERROR can
                // be read and is 0.
                ended =
                    getsockopt(Socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0;
                if (!ended && error != 0) {
                    // Reading SO_ERROR clears it, so the code is stored again for a caller that
                    // asks WSAGetLastError.
                    WSASetLastError(error);
                    ended = true;
                }
                result = !ended;
            }
            // Checked after the result is set, so a cancel in the same pass does not undo a
            // connection already made. A cancelled attempt is not marked as timed out.
            if (cancelFlag != nullptr && std::atomic_ref<char>(*cancelFlag).load() == cancelValue)
                ended = true;
        }
        // A connect still pending when the time ran out is reported as timed out.
        if (!result && !ended)
            WSASetLastError(WSAETIMEDOUT);
    }
    // Every outcome restores blocking mode for later calls; a socket that cannot be restored is
    // closed, even if it had connected.
    if (!SetBlocking(true)) {
        Close();
        return false;
    }
    return result;
}

bool TIPSocket::GetLocalAddress(TIPAddress& out) {
    SOCKADDR_IN in{};
    int length = sizeof in;
    if (getsockname(Socket, reinterpret_cast<SOCKADDR*>(&in), &length) != 0)
        return false;
    out.Address = in.sin_addr.s_addr;
    out.Port = ntohs(in.sin_port);
    return true;
}

bool TIPSocket::Shutdown(char how) {
    return shutdown(Socket, how) == 0;
}

bool TIPSocket::Wait(unsigned char mode, int ms) {
    FDSET set;
    FdZero(&set);
    FdSet(Socket, &set);
    // Split into seconds and microseconds: 2500 ms becomes 2 and 500000.
    const TIMEVAL timeout{ms / 1000, (ms % 1000) * 1000};
    // Both a time-out and a failed select give false. A connection ended by the peer counts as
    // readable, and the recv that follows then returns 0.
    return select(0, mode == 0 ? &set : nullptr, mode == 1 ? &set : nullptr, mode > 1 ? &set : nullptr,
                  &timeout) == 1;
}

int TIPSocket::BytesAvailable() {
    unsigned long count = 0;
    if (ioctlsocket(Socket, FIONREAD, &count) != 0)
        return -1;
    return static_cast<int>(count);
}

bool TIPSocket::SetBlocking(bool blocking) {
    unsigned long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(Socket, FIONBIO, &nonBlocking) == 0;
}

// Gathers pieces until size is reached. If 3 of 10 bytes arrive and then nothing, the result is 3
// and the socket stays open; the limit starts afresh for each piece, so the whole call can take
// longer.
int TIPSocket::Receive(void* buffer, int size, int timeoutMs) {
    if (size <= 0)
        return 0;
    char* bytes = static_cast<char*>(buffer);
    int received = 0;
    while (received < size) {
        if (!Wait(0, timeoutMs))
            break;
        const int got = recv(Socket, bytes + received, size - received, RecvFlags);
        // 0 is the peer's orderly end and a negative value a failure; both close the socket, and
        // the bytes received so far are still returned.
        if (got <= 0) {
            Close();
            break;
        }
        received += got;
    }
    return received;
}

int TIPSocket::Send(const void* data, int length, int timeoutMs) {
    if (length <= 0)
        return 0;
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    // One send may take only part of the data, so the rest is offered again. A result below length
    // means a time-out if the socket is still open, otherwise a lost connection.
    while (sent < length) {
        if (!Wait(1, timeoutMs))
            break;
        const int put = send(Socket, bytes + sent, length - sent, SendFlags);
        if (put <= 0) {
            Close();
            break;
        }
        sent += put;
    }
    return sent;
}

// With "GET\r\nHost" waiting and the default terminator, the search finds 3, five bytes are taken,
// "GET" is returned and "Host" stays. A blank line also gives the empty text, just like a
// time-out.
AnsiString TIPSocket::ReadLine(int timeoutMs) {
    // The waiting bytes are looked at first and only the line with its terminator is
    // taken, so whatever follows it stays in the socket for the next reader.
    AnsiString line;
    const std::size_t terminatorLength = static_cast<std::size_t>(TerminatorLength);
    for (;;) {
        if (!Wait(0, timeoutMs))
            return AnsiString();
        const std::size_t had = line.size();
        // At least 1, because a full line without a terminator returns at the end of the pass.
        const std::size_t room = static_cast<std::size_t>(MaxLineLength) - had;
        line.resize(MaxLineLength);
        const int peeked = recv(Socket, line.data() + had, static_cast<int>(room), RecvFlags | MSG_PEEK);
        if (peeked <= 0) {
            Close();
            return AnsiString();
        }
        line.resize(had + static_cast<std::size_t>(peeked));
        // The terminator must end on a new byte, and may begin among the earlier ones.
        const std::size_t from = had + 1 > terminatorLength ? had + 1 - terminatorLength : 0;
        // With a two-byte terminator and 10 bytes held, the search starts at 9, so a "\r" at 9 is
        // matched with a "\n" that arrives at 10.
        const std::size_t at = line.find(TerminatorData, from, terminatorLength);
        // Without a terminator everything looked at is taken, or the next peek would show the same
        // bytes again.
        const std::size_t end = at == AnsiString::npos ? line.size() : at + terminatorLength;
        // Take exactly the bytes up to the end of the line (or all that were looked at).
        std::size_t taken = had;
        while (taken < end) {
            const int got = recv(Socket, line.data() + taken, static_cast<int>(end - taken), RecvFlags);
            if (got <= 0) {
                Close();
                return AnsiString();
            }
            taken += static_cast<std::size_t>(got);
        }
        if (at != AnsiString::npos) {
            line.resize(at);
            return line;
        }
        // The full buffer is dropped although its bytes have left the socket, so the next call
        // goes on in the middle of the overlong line.
        if (line.size() >= static_cast<std::size_t>(MaxLineLength))
            return AnsiString();
    }
}

// ---- Server threads

TServerThread::TServerThread(TIPSocket* listener, TConnectionHandler handler, bool start, void* data)
    : PollTimeoutMs(1000), Listener(listener), Thread(nullptr), Terminated(false), Handler(handler),
      Data(data), ConnectionCount(0) {
    // Started last, because the new thread uses the members at once.
    if (start)
        Start();
}

TServerThread::~TServerThread() {
    if (Thread != nullptr)
        Stop();
}

bool TServerThread::Start() {
    if (Thread != nullptr)
        return false;
    Thread = CreateThread(nullptr, 0, ServerThreadProc, this, 0, nullptr);
    return Thread != nullptr;
}

// Must not be called from a handler: its own connection keeps the count above 0, so the wait would
// never end. Running handlers are not told to stop; they are waited for.
bool TServerThread::Stop() {
    if (Thread == nullptr)
        return false;
    // The accept loop sees this only between waits, so ending it can take up to PollTimeoutMs.
    Terminated = true;
    // Threads are never killed: should the wait itself fail, the handle is closed all the
    // same and the connection count below still holds the owner until the loop is gone.
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
    // The accept loop has ended, so the count only falls from here; the last connection
    // thread lowers it as its very last step, after which it touches nothing of ours.
    while (InterlockedCompareExchange(&ConnectionCount, 0, 0) != 0)
        Sleep(5);
    return true;
}

void TServerThread::CallHandler(TClientThread* client) {
    if (Handler != nullptr)
        Handler(client);
}

void TServerThread::Execute() {
    while (!Terminated && Listener->IsListening()) {
        if (!Listener->WaitForRead(PollTimeoutMs))
            continue;
        TIPAddress peer(0);
        TIPSocket* socket = Listener->Accept(peer);
        if (socket == nullptr)
            continue;
        // Counted before the connection thread can run, so its decrement always has a matching
        // increment.
        InterlockedIncrement(&ConnectionCount);
        TClientThread* client = new (std::nothrow) TClientThread(socket, this, Data);
        if (client == nullptr) {
            // The constructor never ran, so the accepted socket still belongs to this loop.
            delete socket;
            InterlockedDecrement(&ConnectionCount);
            continue;
        }
        // Here the constructor has already deleted the socket, so only the object and its count
        // remain to be undone.
        if (client->Thread == nullptr) {
            delete client;
            InterlockedDecrement(&ConnectionCount);
            continue;
        }
        // From here on the object belongs to its own thread.
        ResumeThread(client->Thread);
    }
}

DWORD ServerThreadProc(void* server) {
    static_cast<TServerThread*>(server)->Execute();
    return 0;
}

TClientThread::TClientThread(TIPSocket* socket, TServerThread* server, void* data)
    : Socket(socket), Data(data), Thread(nullptr), Terminated(false), Server(server) {
    // Held back so that the creator can still read Thread; a running thread might already have
    // deleted the object.
    Thread = CreateThread(nullptr, 0, ClientThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (Thread == nullptr) {
        delete Socket;
        Socket = nullptr;
    }
}

TClientThread::~TClientThread() {
    if (Thread != nullptr) {
        Terminated = true;
        // Waits only for an object deleted while its thread handle is still set; the thread itself
        // clears the handle before deleting the object.
        WaitForSingleObject(Thread, INFINITE);
        CloseHandle(Thread);
        Thread = nullptr;
    }
    delete Socket;
    Socket = nullptr;
}

void TClientThread::Execute() {
    Server->CallHandler(this);
    delete Socket;
    Socket = nullptr;
    // Has to be cleared before the thread deletes its own object, or the destructor would wait for
    // the very thread it runs on.
    CloseHandle(Thread);
    Thread = nullptr;
}

DWORD ClientThreadProc(void* client) {
    auto* self = static_cast<TClientThread*>(client);
    try {
        self->Execute();
    } catch (...) {
        // A failing handler ends only its own connection.
    }
    // Does work only when the handler threw and Execute was cut short; after a normal run both
    // pointers are already null.
    delete self->Socket;
    self->Socket = nullptr;
    if (self->Thread != nullptr) {
        CloseHandle(self->Thread);
        self->Thread = nullptr;
    }
    // Copied first, because the count is lowered after the object holding this pointer is gone.
    TServerThread* server = self->Server;
    delete self;
    InterlockedDecrement(&server->ConnectionCount);
    return 0;
}
