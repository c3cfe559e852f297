#include "ReceiveFraming.h"

#include "Zarvelunit.h"

#include <algorithm>

namespace {

// How long the rest of a frame may take, and how often the serial port is looked at.
constexpr int FrameRestTimeoutMs = 100;
constexpr int SerialPollMs = 10;
// The TCP reads of bytes that are already there.
constexpr int WaitingDataTimeoutMs = 5000;

int FrameLengthOf(std::uint8_t startByte) {
    if (startByte == PelcoDSync)
        return PelcoDFrameLength;
    if (startByte == PelcoPStx)
        return PelcoPFrameLength;
    return 0;
}

// How many more bytes of other data one pass takes: what waits beyond those read, within
// the buffer's free space and the tick's budget.
int MoreToRead(int read, int waiting, int budget) {
    if (read >= waiting)
        return 0;
    return std::max(0, std::min({waiting - read, ReceiveBufferSize - read, budget - read}));
}

// The tick's time of work, looked at only between passes, so a frame is never cut by it.
// Waits for the rest of a frame do not count: the budget already bounds them.
class TWorkTime {
public:
    explicit TWorkTime(TReceiveClock& clock) : Clock(clock), Start(clock.NowMs()) {}
    bool Up() { return static_cast<std::uint32_t>(Clock.NowMs() - Start) - Waited >= ReceiveTickWorkMs; }
    template <class TWait> auto Waiting(TWait wait) {
        const std::uint32_t before = Clock.NowMs();
        const auto result = wait();
        Waited += static_cast<std::uint32_t>(Clock.NowMs() - before);
        return result;
    }

private:
    TReceiveClock& Clock;
    const std::uint32_t Start;
    std::uint32_t Waited = 0;
};

} // namespace

// A tick reads only what was waiting when it began, and starts no pass after working for
// ReceiveTickWorkMs, so a peer that sends without pause cannot hold the main thread, however
// slowly what is read is logged; the rest waits for the next tick.
void ReceiveFromSerial(TSerialByteSource& port, TReceiveBuffer buffer, TReceiveSink& sink,
                       TReceiveClock& clock) {
    TWorkTime work(clock);
    int budget = std::max(port.BytesAvailable(), 0);
    while (budget > 0 && !work.Up() && port.BytesAvailable() > 0) {
        int n = port.Read(buffer.data(), 1);
        const int length = n == 1 ? FrameLengthOf(buffer[0]) : 0;
        if (length > 0) {
            if (work.Waiting([&] { return port.WaitForBytes(length - 1, FrameRestTimeoutMs, SerialPollMs); }))
                n += port.Read(buffer.data() + 1, length - 1);
            if (n == length) {
                sink.Frame(buffer.data(), n);
                budget -= n;
                continue;
            }
        }
        const int more = MoreToRead(n, port.BytesAvailable(), budget);
        if (more > 0)
            n += port.Read(buffer.data() + n, more);
        sink.Other(buffer.data(), n);
        // A pass that read nothing still counts, so a port that keeps reporting bytes it
        // cannot deliver ends the tick.
        budget -= std::max(n, 1);
    }
}

bool ReceiveFromTcp(TStreamByteSource& socket, TReceiveBuffer buffer, TReceiveSink& sink,
                    TReceiveClock& clock) {
    TWorkTime work(clock);
    int budget = std::max(socket.BytesAvailable(), 0);
    while (socket.IsOpen() && socket.Readable()) {
        // Bytes that came after the tick began, or that its time leaves, wait for the next
        // tick; an end of the connection is still noticed now.
        if ((budget <= 0 || work.Up()) && socket.BytesAvailable() > 0)
            break;
        int n = socket.Receive(buffer.data(), 1, WaitingDataTimeoutMs);
        if (n == 0)
            return false;
        const int length = FrameLengthOf(buffer[0]);
        if (length > 0) {
            n += work.Waiting(
                [&] { return socket.Receive(buffer.data() + 1, length - 1, FrameRestTimeoutMs); });
            if (n == length) {
                sink.Frame(buffer.data(), n);
                budget -= n;
                continue;
            }
        }
        const int more = MoreToRead(n, socket.BytesAvailable(), budget);
        if (more > 0)
            n += socket.Receive(buffer.data() + n, more, WaitingDataTimeoutMs);
        sink.Other(buffer.data(), n);
        budget -= n;
    }
    return true;
}
