#include "LoopbackCamera.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Small, so that a camera that stops reading makes the peer's sends block soon.
constexpr int ReceiveBufferBytes = 4096;
// One turn of the background thread writes at most this much, so that a fast reader on
// the other end cannot keep it from reading, accepting or taking requests.
constexpr std::size_t WritePerTurn = 1 << 18;
constexpr std::size_t FloodPieceBytes = 1 << 16;

sockaddr_in LoopbackEndpoint(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Returns 0 on failure, which cannot be mistaken for a port the kernel has assigned.
int BoundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A TCP socket bound to 127.0.0.1 port 0; -1 on failure.
int BindLoopback() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = LoopbackEndpoint(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SetReceiveBuffer(int fd) {
    const int bytes = ReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

} // namespace

TLoopbackCamera::TLoopbackCamera() {
    listener_ = BindLoopback();
    // Set before listen so that the window offered in the handshake is already small.
    if (listener_ >= 0)
        SetReceiveBuffer(listener_);
    if (listener_ < 0 || listen(listener_, 8) != 0 || (port_ = BoundPort(listener_)) == 0) {
        // A constructor that throws gets no destructor call, so each failure path closes by hand
        // what is already open.
        if (listener_ >= 0)
            close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        close(listener_);
        throw std::runtime_error("eventfd failed");
    }
    // Started last, since Run uses the listener and wake_ from its first turn.
    thread_ = std::thread([this] { Run(); });
}

TLoopbackCamera::~TLoopbackCamera() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    // Two kinds of sleeper have to learn of quit_: callers waiting on changed_, and the thread
    // inside poll, which only a descriptor can rouse. The descriptors are closed after the join,
    // when the thread can no longer use them.
    changed_.notify_all();
    Wake();
    thread_.join();
    if (connection_ >= 0)
        close(connection_);
    close(listener_);
    close(wake_);
}

bool TLoopbackCamera::Connected() const {
    std::lock_guard lock(mutex_);
    return connection_ >= 0;
}

int TLoopbackCamera::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool TLoopbackCamera::WaitForConnection(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return connection_ >= 0; });
}

bool TLoopbackCamera::WaitForDisconnection(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return connection_ < 0; });
}

std::string TLoopbackCamera::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<TLoopbackCamera::TChunk> TLoopbackCamera::ReceivedChunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

TLoopbackCamera::TClock::time_point TLoopbackCamera::LastByteTime() const {
    std::lock_guard lock(mutex_);
    // Before the first byte, or after ClearReceived, this is the clock's epoch and not a real
    // time.
    return chunks_.empty() ? TClock::time_point() : chunks_.back().first;
}

bool TLoopbackCamera::WaitForBytes(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

void TLoopbackCamera::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
    chunks_.clear();
}

// Success means the kernel has taken the bytes, not that the peer has read them. The target is a
// running total: with 100 bytes sent so far, a send of 10 waits until sentTotal_ reaches 110.
bool TLoopbackCamera::Send(const std::string& data, int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (connection_ < 0)
        return false;
    const std::uint64_t generation = generation_;
    outgoing_ += data;
    queuedTotal_ += data.size();
    const std::uint64_t target = queuedTotal_;
    Wake();
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return sentTotal_ >= target || generation_ != generation || quit_; });
    if (sentTotal_ >= target)
        return true;
    // If the connection has changed, EndConnection has already emptied the queue, and what is in
    // it now may belong to the next connection.
    if (generation_ == generation) {
        // Nothing of a failed send goes out later.
        outgoing_.clear();
        // Cutting the piece at what is already out makes WriteSome treat it as finished.
        if (pieceIsOutgoing_)
            writing_.resize(writtenOfPiece_);
        // Dropped bytes must leave the total too. If 4 of 10 bytes went out, taking sentTotal_
        // from 100 to 104, a queuedTotal_ left at 110 would make the next send wait for bytes that
        // no longer exist.
        queuedTotal_ = sentTotal_;
    }
    return false;
}

void TLoopbackCamera::CloseConnection() {
    std::unique_lock lock(mutex_);
    request_ = TRequest::Close;
    Ask(lock);
}

void TLoopbackCamera::ResetConnection() {
    std::unique_lock lock(mutex_);
    request_ = TRequest::Reset;
    Ask(lock);
}

void TLoopbackCamera::StopReading(bool stop) {
    std::lock_guard lock(mutex_);
    reading_ = !stop;
    // A poll in progress still has the old set of events; waking it makes Run build a new one.
    Wake();
}

void TLoopbackCamera::StartFlood(const std::string& chunk) {
    std::lock_guard lock(mutex_);
    // Whole chunks, enough of them that each write is a large one.
    floodChunk_.clear();
    // A chunk of 100 bytes is repeated 65536 / 100 = 655 times; one larger than the piece size is
    // taken once.
    for (std::size_t i = 0; !chunk.empty() && i < std::max<std::size_t>(1, FloodPieceBytes / chunk.size());
         ++i)
        floodChunk_ += chunk;
    // An empty chunk would spin without sending anything.
    flooding_ = connection_ >= 0 && !chunk.empty();
    Wake();
}

void TLoopbackCamera::StopFlood() {
    std::lock_guard lock(mutex_);
    // No wake is needed, but a flood piece already begun is still written to its end.
    flooding_ = false;
}

void TLoopbackCamera::Ask(std::unique_lock<std::mutex>& lock) {
    // Each request takes a number, and Run sets served_ to the latest one, so the caller returns
    // once its own is covered. The wait releases the mutex, without which Run could not serve it.
    const std::uint64_t mine = ++asked_;
    Wake();
    changed_.wait(lock, [&] { return served_ >= mine || quit_; });
}

void TLoopbackCamera::Wake() {
    const std::uint64_t one = 1;
    // The write can be ignored when it fails because the counter is full: wake_ is then readable
    // anyway.
    [[maybe_unused]] const ssize_t ignored = write(wake_, &one, sizeof one);
}

// Holds the mutex except during poll, so the helpers called from here rely on it being held. A
// wake that comes between the unlock and the poll is not lost, as the eventfd stays readable until
// it is read.
void TLoopbackCamera::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (served_ != asked_) {
            if (connection_ >= 0 && request_ != TRequest::None)
                EndConnection(request_ == TRequest::Reset);
            request_ = TRequest::None;
            served_ = asked_;
            changed_.notify_all();
        }
        WriteSome();

        const int polled = connection_;
        // POLLOUT is asked for only with something to send; an idle socket is nearly always
        // writable and would make the loop spin.
        const bool wantWrite =
            writtenOfPiece_ < writing_.size() || !outgoing_.empty() || (flooding_ && !floodChunk_.empty());
        pollfd items[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {polled, 0, 0}};
        if (reading_)
            items[2].events |= POLLIN;
        if (wantWrite)
            items[2].events |= POLLOUT;
        const nfds_t count = polled >= 0 ? 3 : 2;
        lock.unlock();
        const int ready = poll(items, count, -1);
        lock.lock();
        if (ready < 0)
            continue;
        if (items[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t ignored = read(wake_, &value, sizeof value);
        }
        if (items[1].revents & POLLIN)
            Accept();
        // The connection may have been replaced meanwhile; its events are then stale.
        if (count == 3 && connection_ == polled && items[2].revents != 0) {
            // Events may be no more than POLLOUT here; ReadSome then gets EAGAIN and changes
            // nothing. With reading stopped, poll still reports errors and hang-ups unasked.
            if (reading_)
                ReadSome();
            else if (items[2].revents & (POLLERR | POLLHUP))
                EndConnection(false);
        }
    }
}

void TLoopbackCamera::Accept() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    SetReceiveBuffer(fd);
    // The old descriptor is closed after accept4 has returned the new one, so their numbers differ
    // and Run can recognise stale events by comparing them.
    if (connection_ >= 0)
        EndConnection(false);
    connection_ = fd;
    ++count_;
    ++generation_;
    changed_.notify_all();
}

void TLoopbackCamera::ReadSome() {
    char buffer[1 << 16];
    const ssize_t got = recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0)
        Record(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
        EndConnection(false);
}

void TLoopbackCamera::Record(const char* data, std::size_t size) {
    received_.append(data, size);
    // One chunk per recv, so its borders need not match the peer's sends.
    chunks_.emplace_back(TClock::now(), std::string(data, size));
    changed_.notify_all();
}

void TLoopbackCamera::WriteSome() {
    std::size_t turn = 0;
    while (connection_ >= 0 && turn < WritePerTurn) {
        // A new piece begins only when the last is wholly out, so sent data never lands in the
        // middle of a flood piece. Queued sends go before the next flood piece.
        if (writtenOfPiece_ == writing_.size()) {
            writing_.clear();
            writtenOfPiece_ = 0;
            if (!outgoing_.empty()) {
                writing_.swap(outgoing_);
                pieceIsOutgoing_ = true;
            } else if (flooding_ && !floodChunk_.empty()) {
                writing_ = floodChunk_;
                pieceIsOutgoing_ = false;
            } else {
                return;
            }
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t put = send(connection_, writing_.data() + writtenOfPiece_,
                                 writing_.size() - writtenOfPiece_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                EndConnection(false);
            // On EAGAIN the rest of the piece stays in writing_, and Run asks for POLLOUT to
            // continue.
            return;
        }
        writtenOfPiece_ += static_cast<std::size_t>(put);
        turn += static_cast<std::size_t>(put);
        if (pieceIsOutgoing_) {
            sentTotal_ += static_cast<std::uint64_t>(put);
            changed_.notify_all();
        }
    }
}

// Needs the mutex and an open connection.
void TLoopbackCamera::EndConnection(bool reset) {
    if (reset) {
        // Lingering for zero seconds makes close drop unsent data and send a reset.
        const linger abort{1, 0};
        setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
        // The end of the stream goes out first; unread bytes at close would turn it into a
        // reset, so what is waiting is read (unless reading is stopped).
        shutdown(connection_, SHUT_WR);
        // Bounded at 64 reads of 64 KiB, 4 MiB in all, so a peer that keeps sending cannot hold
        // the thread here.
        for (int turn = 0; reading_ && turn < 64; ++turn) {
            char buffer[1 << 16];
            const ssize_t got = recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                break;
            Record(buffer, static_cast<std::size_t>(got));
        }
    }
    close(connection_);
    connection_ = -1;
    ++generation_;
    flooding_ = false;
    outgoing_.clear();
    writing_.clear();
    writtenOfPiece_ = 0;
    queuedTotal_ = sentTotal_;
    changed_.notify_all();
}

TRefusingPort::TRefusingPort() {
    // Bound but not listening: the kernel answers a connect with a reset.
    socket_ = BindLoopback();
    if (socket_ < 0 || (port_ = BoundPort(socket_)) == 0) {
        if (socket_ >= 0)
            close(socket_);
        throw std::runtime_error("cannot bind on 127.0.0.1");
    }
}

TRefusingPort::~TRefusingPort() {
    // Until now the bound socket has kept the port from being given to another program.
    close(socket_);
}

int RefusingLoopbackPort() {
    // Created at the first call and kept until the process ends, so later calls return the same
    // port.
    static const TRefusingPort port;
    return port.Port();
}
