// The receive path's framing: what waits on the camera link cut into Pelco-D and Pelco-P
// frames by their start bytes, and everything else into chunks of other data. The links
// are reached through the two small interfaces below, so the rules hold for any source of
// bytes; the window runs them over its serial port and its TCP socket.
#pragma once

#include <cstdint>
#include <span>

constexpr int ReceiveBufferSize = 1024;
using TReceiveBuffer = std::span<std::uint8_t, ReceiveBufferSize>;

// The serial link as the receive path reads it.
class TSerialByteSource {
public:
    // Bytes waiting; 0 on a closed port or a failed query.
    virtual int BytesAvailable() = 0;
    // At most count of the bytes waiting, without waiting; the number read.
    virtual int Read(std::uint8_t* buffer, int count) = 0;
    // Whether count bytes wait within timeoutMs, looked at every pauseMs.
    virtual bool WaitForBytes(int count, int timeoutMs, int pauseMs) = 0;

protected:
    ~TSerialByteSource() = default;
};

// The TCP link as the receive path reads it.
class TStreamByteSource {
public:
    virtual bool IsOpen() = 0;
    // Data waits, or the connection has ended or failed.
    virtual bool Readable() = 0;
    // Bytes waiting; -1 on error.
    virtual int BytesAvailable() = 0;
    // Up to count bytes, each wait for more at most timeoutMs; never negative. The end of the
    // connection or a failure closes it.
    virtual int Receive(std::uint8_t* buffer, int count, int timeoutMs) = 0;

protected:
    ~TStreamByteSource() = default;
};

// What one pass found; data points at the start of the receive buffer.
class TReceiveSink {
public:
    // A complete frame: 7 bytes from 0xFF or 8 from 0xA0.
    virtual void Frame(const std::uint8_t* data, int length) = 0;
    // Data that is no frame, at most the buffer's size; count may be 0 when a port reported
    // bytes it did not deliver.
    virtual void Other(const std::uint8_t* data, int count) = 0;

protected:
    ~TReceiveSink() = default;
};

// The caller's clock in milliseconds; it may wrap.
class TReceiveClock {
public:
    virtual std::uint32_t NowMs() = 0;

protected:
    ~TReceiveClock() = default;
};

// How long a tick works before it starts no more passes (waits for the rest of a frame not
// counted): what it has not read by then waits for the next tick.
constexpr int ReceiveTickWorkMs = 100;

// One tick of the serial link: reads what waited when it began (and the rest of a frame
// started within it), within ReceiveTickWorkMs of work on the clock. The rest of a frame must
// wait within 100 ms of its start byte.
void ReceiveFromSerial(TSerialByteSource& port, TReceiveBuffer buffer, TReceiveSink& sink,
                       TReceiveClock& clock);

// One tick of the TCP link, with the same budget and time; false when the peer closed the
// connection, which ends the tick. A connection that ends in the middle of a frame is closed
// by the receive, and the part that came is other data.
bool ReceiveFromTcp(TStreamByteSource& socket, TReceiveBuffer buffer, TReceiveSink& sink,
                    TReceiveClock& clock);
