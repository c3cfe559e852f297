// The receive path's framing over a scripted link: the input is cut into chunks, each with
// the time it arrives after the one before, and the reader ticks every 250 ms of a clock of
// its own, so every wait is played out without real time passing; handing a pass on takes
// time on that clock too, as logging it does in the window. The same script runs on the
// serial rules (a marked chunk makes the port report bytes it no longer delivers) and on the
// TCP rules (the peer ends the connection after a marked chunk). Every byte read is handed
// on once and in order, frames are whole, reads stay inside the buffer, a tick takes little
// more than what waited when it began, starts no pass once its time of work is up and stops
// short of its budget only then, every tick with bytes waiting takes some, and in the end
// nothing is left unread.
#include "ReceiveFraming.h"
#include "Zarvelunit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr long long TickMs = 250;
// The longest frame minus the start byte: what a tick may read beyond its budget.
constexpr int FrameRest = PelcoPFrameLength - 1;

// What handing a pass on costs: a frame 1 ms, a full buffer of other data 65 ms.
long long HandMs(int count) {
    return 1 + count / 16;
}

struct TChunk {
    long long Arrival;
    std::size_t End; // in the stream, just past the chunk's bytes
    bool Marked;
};

// The input as chunks: a byte of the gap before the chunk in 4 ms steps (0x80 marks it), a
// byte of its length, then its bytes.
struct TScript {
    TScript(const std::uint8_t* data, std::size_t size) {
        long long at = 0;
        std::size_t i = 0;
        while (i + 2 <= size) {
            const std::uint8_t gap = data[i];
            const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
            i += 2;
            at += (gap & 0x7F) * 4;
            Stream.insert(Stream.end(), data + i, data + i + length);
            Chunks.push_back({at, Stream.size(), (gap & 0x80) != 0});
            i += length;
        }
    }
    long long LastArrival() const { return Chunks.empty() ? 0 : Chunks.back().Arrival; }

    std::vector<std::uint8_t> Stream;
    std::vector<TChunk> Chunks;
};

// The clock, the bytes that have come, and those taken; shared by both kinds of link.
class TLine final : public TReceiveClock {
public:
    TLine(const TScript& script, bool stopsAtMark) : Script(script), StopsAtMark(stopsAtMark) {}

    long long Now = 0;
    std::size_t Taken = 0;
    std::uint32_t NowMs() override { return static_cast<std::uint32_t>(Now); }

    void Advance() {
        while (Next < Script.Chunks.size() && !Ended() && Script.Chunks[Next].Arrival <= Now) {
            Came = Script.Chunks[Next].End;
            Marked = Marked || Script.Chunks[Next].Marked;
            ++Next;
        }
    }
    int Waiting() {
        Advance();
        return static_cast<int>(Came - Taken);
    }
    // A marked chunk has come.
    bool Marked = false;
    bool Ended() const { return StopsAtMark && Marked; }
    bool AllCame() const { return Next == Script.Chunks.size() || Ended(); }
    const std::vector<std::uint8_t>& Stream() const { return Script.Stream; }
    std::size_t CameCount() const { return Came; }
    // Until data waits or the connection ends, at most timeoutMs.
    bool WaitReadable(int timeoutMs) {
        const long long deadline = Now + timeoutMs;
        for (;;) {
            if (Waiting() > 0 || Ended())
                return true;
            if (Next == Script.Chunks.size() || Script.Chunks[Next].Arrival > deadline) {
                Now = std::max(Now, deadline);
                return Waiting() > 0 || Ended();
            }
            Now = Script.Chunks[Next].Arrival;
        }
    }
    // Copies n waiting bytes into the reader's buffer, which a read must not overrun.
    void Take(std::uint8_t* to, int n, const TReceiveBuffer& buffer) {
        if (to < buffer.data() || to + n > buffer.data() + buffer.size())
            std::abort();
        std::memcpy(to, Script.Stream.data() + Taken, static_cast<std::size_t>(n));
        Taken += static_cast<std::size_t>(n);
    }

private:
    const TScript& Script;
    const bool StopsAtMark;
    std::size_t Next = 0;
    std::size_t Came = 0;
};

class TScriptedPort final : public TSerialByteSource {
public:
    TScriptedPort(TLine& line, const TReceiveBuffer& buffer) : Line(line), Buffer(buffer) {}
    int BytesAvailable() override { return Line.Waiting(); }
    int Read(std::uint8_t* buffer, int count) override {
        const int n = std::min(std::max(count, 0), Line.Waiting());
        if (Line.Marked || n == 0)
            return 0;
        Line.Take(buffer, n, Buffer);
        return n;
    }
    bool WaitForBytes(int count, int timeoutMs, int pauseMs) override {
        const long long start = Line.Now;
        for (;;) {
            if (Line.Now - start >= timeoutMs)
                return false;
            if (Line.Waiting() >= count)
                return true;
            Line.Now += pauseMs;
        }
    }

private:
    TLine& Line;
    const TReceiveBuffer& Buffer;
};

class TScriptedSocket final : public TStreamByteSource {
public:
    TScriptedSocket(TLine& line, const TReceiveBuffer& buffer) : Line(line), Buffer(buffer) {}
    bool Open = true;

    bool IsOpen() override { return Open; }
    bool Readable() override {
        Used();
        return Line.WaitReadable(0);
    }
    // As the real socket, -1 once closed: a receive that met the end is followed by this.
    int BytesAvailable() override { return Open ? Line.Waiting() : -1; }
    int Receive(std::uint8_t* buffer, int count, int timeoutMs) override {
        Used();
        int received = 0;
        while (received < count) {
            if (!Line.WaitReadable(timeoutMs))
                break;
            const int n = std::min(count - received, Line.Waiting());
            if (n == 0) {
                // The end of the connection closes the socket.
                Open = false;
                break;
            }
            Line.Take(buffer + received, n, Buffer);
            received += n;
        }
        return received;
    }

private:
    // A closed socket is not read again.
    void Used() const {
        if (!Open)
            std::abort();
    }
    TLine& Line;
    const TReceiveBuffer& Buffer;
};

// Every byte read is handed on once, in order, from the start of the buffer, and no pass
// of a tick starts after one that ended when the tick's time of work was up. Only handing
// passes on is work here: the clock moves otherwise only in waits for data.
class TCheckingSink final : public TReceiveSink {
public:
    TCheckingSink(TLine& line, const TReceiveBuffer& buffer, bool emptyAllowed)
        : Line(line), Stream(line.Stream()), Buffer(buffer), EmptyAllowed(emptyAllowed) {}
    std::size_t Handed = 0;
    long long Worked = 0; // in this tick

    void StartTick() { Worked = 0; }

    void Frame(const std::uint8_t* data, int length) override {
        const bool whole = (data[0] == PelcoDSync && length == PelcoDFrameLength) ||
                           (data[0] == PelcoPStx && length == PelcoPFrameLength);
        if (!whole)
            std::abort();
        Hand(data, length);
    }
    void Other(const std::uint8_t* data, int count) override {
        if (count < 0 || count > ReceiveBufferSize || (count == 0 && !EmptyAllowed))
            std::abort();
        Hand(data, count);
    }

private:
    void Hand(const std::uint8_t* data, int count) {
        if (Worked >= ReceiveTickWorkMs || data != Buffer.data() ||
            Handed + static_cast<std::size_t>(count) > Stream.size() ||
            std::memcmp(data, Stream.data() + Handed, static_cast<std::size_t>(count)) != 0)
            std::abort();
        Handed += static_cast<std::size_t>(count);
        Line.Now += HandMs(count);
        Worked += HandMs(count);
    }
    TLine& Line;
    const std::vector<std::uint8_t>& Stream;
    const TReceiveBuffer& Buffer;
    const bool EmptyAllowed;
};

// Ticks until everything has come and been read, or the link is gone. A tick that leaves
// bytes of its budget unread has used its time of work, and one with bytes waiting takes
// some, so the ticks come to an end however slowly the passes are handed on.
template <class TTick> void RunTicks(TLine& line, const TScript& script, TCheckingSink& sink, TTick tick) {
    const long long lastTick = script.LastArrival() + 3 * TickMs;
    for (long long next = 0; line.Now <= lastTick || line.Waiting() > 0;
         next = std::max(next + TickMs, line.Now)) {
        line.Now = std::max(line.Now, next);
        const std::size_t before = line.Taken;
        const int waiting = line.Waiting();
        sink.StartTick();
        bool linkFailed = false;
        if (!tick(linkFailed))
            return;
        const std::size_t taken = line.Taken - before;
        if (taken > static_cast<std::size_t>(waiting + FrameRest))
            std::abort();
        if (!linkFailed && taken < static_cast<std::size_t>(waiting) && sink.Worked < ReceiveTickWorkMs)
            std::abort();
        if (!linkFailed && waiting > 0 && taken == 0)
            std::abort();
    }
}

void RunSerial(const TScript& script) {
    auto storage = std::make_unique<std::uint8_t[]>(ReceiveBufferSize);
    const TReceiveBuffer buffer(storage.get(), ReceiveBufferSize);
    TLine line(script, false);
    TScriptedPort port(line, buffer);
    TCheckingSink sink(line, buffer, true);
    // A port that no longer delivers still reports its bytes; two ticks show that each ends.
    int ticksSinceFailure = 0;
    RunTicks(line, script, sink, [&](bool& linkFailed) {
        if (line.Marked && ++ticksSinceFailure > 2)
            return false;
        ReceiveFromSerial(port, buffer, sink, line);
        if (sink.Handed != line.Taken)
            std::abort();
        linkFailed = line.Marked;
        return true;
    });
    if (!line.Marked && (line.Taken != script.Stream.size() || !line.AllCame()))
        std::abort();
}

void RunTcp(const TScript& script) {
    auto storage = std::make_unique<std::uint8_t[]>(ReceiveBufferSize);
    const TReceiveBuffer buffer(storage.get(), ReceiveBufferSize);
    TLine line(script, true);
    TScriptedSocket socket(line, buffer);
    TCheckingSink sink(line, buffer, false);
    RunTicks(line, script, sink, [&](bool& linkFailed) {
        // The window reads no closed socket, and nothing comes after the end.
        if (!socket.IsOpen())
            return false;
        const bool peerClosed = !ReceiveFromTcp(socket, buffer, sink, line);
        if (sink.Handed != line.Taken)
            std::abort();
        // The end is told only when it has come, after every byte before it.
        if (peerClosed && (socket.Open || !line.Ended() || line.Taken != line.CameCount()))
            std::abort();
        linkFailed = !socket.Open;
        return !peerClosed;
    });
    if (!line.AllCame())
        std::abort();
    // An end is noticed: told, or met in the middle of a frame, which closes the socket.
    if (line.Ended() ? socket.Open : line.Taken != script.Stream.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TScript script(data, size);
    RunSerial(script);
    RunTcp(script);
    return 0;
}
