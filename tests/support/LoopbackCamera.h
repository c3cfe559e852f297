// A network camera stand-in on 127.0.0.1: it listens on a port the system chose, takes one
// connection at a time (a new one replaces the old), records what arrives with the time
// it came, and can answer, stop reading, flood, close or reset the connection.
//
// One background thread does all the socket work, so no descriptor is ever closed under
// another thread's feet; the calls below hand it requests and wait for them to be done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TLoopbackCamera {
public:
    using TClock = std::chrono::steady_clock;
    using TChunk = std::pair<TClock::time_point, std::string>;

    // Throws std::runtime_error when it cannot listen.
    TLoopbackCamera();
    ~TLoopbackCamera();
    TLoopbackCamera(const TLoopbackCamera&) = delete;
    TLoopbackCamera& operator=(const TLoopbackCamera&) = delete;

    int Port() const { return port_; }

    // A connection is open (accepted and not yet seen to end).
    bool Connected() const;
    // Connections accepted so far.
    int ConnectionCount() const;
    // Until a connection is open; false after timeoutMs.
    bool WaitForConnection(int timeoutMs = 10000);
    // Until no connection is open (the peer went away, or it was closed here).
    bool WaitForDisconnection(int timeoutMs = 10000);

    // Everything received since the start or the last ClearReceived, over all connections.
    std::string Received() const;
    // The same bytes as they arrived, each piece with the time it was read.
    std::vector<TChunk> ReceivedChunks() const;
    // The time of the last piece; TClock::time_point() when nothing came.
    TClock::time_point LastByteTime() const;
    // Until at least count bytes were received in total; false after timeoutMs.
    bool WaitForBytes(std::size_t count, int timeoutMs = 10000);
    void ClearReceived();

    // Hands all of data to the connection; false when none is open, it ends first, or not
    // all went within timeoutMs (the rest is then dropped, not sent later).
    bool Send(const std::string& data, int timeoutMs = 10000);

    // Orderly close: the peer reads the end of the stream. While reading is stopped, bytes
    // left unread make the kernel send a reset after it.
    void CloseConnection();
    // Abortive close: the peer gets a reset.
    void ResetConnection();
    // While stopped, nothing is read, so the peer's sends block once the buffers are full.
    // An end of the connection by the peer is then seen only after reading resumes.
    void StopReading(bool stop);

    // Sends chunk over and over until StopFlood or the end of the connection; with no
    // connection open it does nothing. No new chunk starts after StopFlood returns; those
    // under way (up to 64 KiB) are finished, so the peer always gets whole chunks.
    void StartFlood(const std::string& chunk);
    void StopFlood();

private:
    enum class TRequest { None, Close, Reset };

    void Run();
    // These run on the background thread, with the mutex held.
    void Accept();
    void ReadSome();
    void Record(const char* data, std::size_t size);
    void WriteSome();
    void EndConnection(bool reset);
    // Hands a request to the background thread and waits until it was taken up.
    void Ask(std::unique_lock<std::mutex>& lock);
    void Wake();

    int port_ = 0;
    int listener_ = -1;
    int wake_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    int connection_ = -1;          // written only by the background thread
    std::uint64_t generation_ = 0; // counts each start and end of a connection
    int count_ = 0;
    bool reading_ = true;
    TRequest request_ = TRequest::None;
    std::uint64_t asked_ = 0;
    std::uint64_t served_ = 0;

    std::string received_;
    std::vector<TChunk> chunks_;

    // Bytes of Send calls not yet written, and totals to tell a caller when its part went.
    std::string outgoing_;
    std::uint64_t queuedTotal_ = 0;
    std::uint64_t sentTotal_ = 0;
    // What is being written now: a piece of outgoing_ or one flood chunk.
    std::string writing_;
    std::size_t writtenOfPiece_ = 0;
    bool pieceIsOutgoing_ = false;
    bool flooding_ = false;
    std::string floodChunk_; // the chunk repeated, written as one piece
};

// A 127.0.0.1 port that refuses connections: a socket bound to it without listening keeps
// it from being taken by anyone else while the object lives.
class TRefusingPort {
public:
    // Throws std::runtime_error when it cannot bind.
    TRefusingPort();
    ~TRefusingPort();
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;

    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A refusing port held for the rest of the process; the same port on each call.
int RefusingLoopbackPort();
