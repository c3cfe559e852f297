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

} // namespace

// A tick reads only what was waiting when it began, so a peer that sends without pause
// cannot hold the main thread; the rest waits for the next tick.
void ReceiveFromSerial(TSerialByteSource& port, TReceiveBuffer buffer, TReceiveSink& sink) {
    int budget = std::max(port.BytesAvailable(), 0);
    while (budget > 0 && port.BytesAvailable() > 0) {
        int n = port.Read(buffer.data(), 1);
        const int length = n == 1 ? FrameLengthOf(buffer[0]) : 0;
        if (length > 0) {
            if (port.WaitForBytes(length - 1, FrameRestTimeoutMs, SerialPollMs))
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

bool ReceiveFromTcp(TStreamByteSource& socket, TReceiveBuffer buffer, TReceiveSink& sink) {
    int budget = std::max(socket.BytesAvailable(), 0);
    while (socket.IsOpen() && socket.Readable()) {
        // Bytes that came after the tick began wait for the next tick; an end of the
        // connection is still noticed now.
        if (budget <= 0 && socket.BytesAvailable() > 0)
            break;
        int n = socket.Receive(buffer.data(), 1, WaitingDataTimeoutMs);
        if (n == 0)
            return false;
        const int length = FrameLengthOf(buffer[0]);
        if (length > 0) {
            n += socket.Receive(buffer.data() + 1, length - 1, FrameRestTimeoutMs);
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
