// Receive path: reading the link, and the queued web commands.
#include "Kernel.h"
#include "OrbitonUnit.h"
#include "ReceiveFraming.h"

#include <algorithm>
#include <memory>

namespace {

// On each timer tick, reads what has arrived on the selected link, serial or TCP, and then sends a
// few of the queued web commands. The small adapters put the port, the socket, the tick counter
// and the window behind the interfaces that ReceiveFromSerial and ReceiveFromTcp take. They only
// hold references and live for one tick, while ReceiveBuffer belongs to the form and outlasts it.
// A TCP link that has ended stops the tick before the queue is touched.
constexpr int WebCommandsPerTick = 10;

// A DWORD above 0x7FFFFFFF would turn negative as an int, so 0x80000000 comes back as 2147483647.
int ClampToInt(DWORD count) {
    return static_cast<int>(std::min<DWORD>(count, 0x7FFFFFFF));
}

class TComPortSource final : public TSerialByteSource {
public:
    explicit TComPortSource(TCOMSocket& port) : Port(port) {}
    int BytesAvailable() override { return ClampToInt(Port.BytesAvailable()); }
    int Read(std::uint8_t* buffer, int count) override {
        // A negative count is raised to 0, since the cast would turn -1 into 4294967295.
        return ClampToInt(Port.Read(buffer, static_cast<DWORD>(std::max(count, 0))));
    }
    bool WaitForBytes(int count, int timeoutMs, int pauseMs) override {
        return Port.WaitForBytes(static_cast<DWORD>(count), static_cast<DWORD>(timeoutMs),
                                 static_cast<DWORD>(pauseMs));
    }

private:
    TCOMSocket& Port;
};

class TClientSocketSource final : public TStreamByteSource {
public:
    explicit TClientSocketSource(TIPSocket& socket) : Socket(socket) {}
    bool IsOpen() override { return Socket.IsOpen(); }
    bool Readable() override { return Socket.Wait(0, 0); }
    int BytesAvailable() override { return Socket.BytesAvailable(); }
    int Receive(std::uint8_t* buffer, int count, int timeoutMs) override {
        return Socket.Receive(buffer, count, timeoutMs);
    }

private:
    TIPSocket& Socket;
};

class TTickCountClock final : public TReceiveClock {
public:
    // The counter wraps to 0 after about 49.7 days; an unsigned 32-bit difference stays right
    // across the wrap, as 5 - 0xFFFFFFFB gives 10.
    std::uint32_t NowMs() override { return GetTickCount(); }
};

// Frames are logged and analysed; other data is logged and flagged on the analyzer page.
class TWindowSink final : public TReceiveSink {
public:
    explicit TWindowSink(TFormOrbiton& form) : Form(form) {}
    void Frame(const std::uint8_t* data, int length) override {
        if (Form.CheckBoxShowCmd->Checked())
            Form.LogBytes("<<", data, length);
        if (Form.PageControlTop->ActivePage() == Form.TabSheetPelcoAnalyzer)
            Form.AnalyzeFrame(data[0] == PelcoPStx, *reinterpret_cast<const TPelcoFrame*>(data), length);
    }
    void Other(const std::uint8_t* data, int count) override {
        if (Form.PageControlTop->ActivePage() == Form.TabSheetPelcoAnalyzer)
            Form.HighlightPanel(Form.PanelFrameNotRecognized, true);
        // An empty block lights the panel above but writes no log line.
        if (count > 0 && Form.CheckBoxShowCmd->Checked())
            Form.LogBytes("<<", data, count);
    }

private:
    TFormOrbiton& Form;
};

} // namespace

void TFormOrbiton::TimerDataReaderTimer(TObject* /*Sender*/) {
    TWindowSink sink(*this);
    TTickCountClock clock;
    if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial) {
        if (ComPort.IsOpen()) {
            TComPortSource port(ComPort);
            ReceiveFromSerial(port, ReceiveBuffer, sink, clock);
        }
    } else if (ClientSocket.IsOpen()) {
        TClientSocketSource socket(ClientSocket);
        if (!ReceiveFromTcp(socket, ReceiveBuffer, sink, clock)) {
            PageControlBottom->SetActivePage(TabSheetMessages);
            AddLogLine("Zdalny host zakończył połączenie.");
            ShowDisconnectWarning();
            return;
        }
    }

    // The limit keeps a long queue from holding up the window: 25 commands go as 10, 10 and 5 over
    // three ticks.
    for (int taken = 0; taken < WebCommandsPerTick; ++taken) {
        // PopFirst hands over ownership, and null means the queue is empty.
        std::unique_ptr<TPelcoCommandItem> item(ClientData.Commands.PopFirst());
        if (!item)
            break;
        // A failed send has reported itself and closed the link; the rest still go and fail.
        SendStandardCommand(item->Address, item->Command, item->Value);
    }
}
