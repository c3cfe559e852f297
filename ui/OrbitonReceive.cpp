// Receive path: reading the link, and the queued web commands.
#include "OrbitonUnit.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int ReceiveBufferSize = 1024;
constexpr int WebCommandsPerTick = 10;

int FrameLengthOf(std::uint8_t startByte) {
    if (startByte == PelcoDSync)
        return PelcoDFrameLength;
    if (startByte == PelcoPStx)
        return PelcoPFrameLength;
    return 0;
}

// How many more bytes of unrecognised data one pass takes: what waits beyond those read,
// within the buffer's free space and the tick's budget.
int MoreToRead(int read, int waiting, int budget) {
    if (read >= waiting)
        return 0;
    return std::max(0, std::min({waiting - read, ReceiveBufferSize - read, budget - read}));
}

} // namespace

// A tick reads only what was waiting when it began (and the rest of a frame started in it),
// so a peer that sends without pause cannot hold the main thread; the rest waits for the
// next tick.
void TFormOrbiton::TimerDataReaderTimer(TObject* /*Sender*/) {
    if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial) {
        if (ComPort.IsOpen())
            ReceiveSerial(ComPort.BytesAvailable());
    } else if (ClientSocket.IsOpen()) {
        if (!ReceiveTcp(std::max(0, ClientSocket.BytesAvailable())))
            return;
    }

    for (int taken = 0; taken < WebCommandsPerTick; ++taken) {
        std::unique_ptr<TPelcoCommandItem> item(ClientData.Commands.PopFirst());
        if (!item)
            break;
        // A failed send has reported itself and closed the link; the rest still go and fail.
        SendStandardCommand(item->Address, item->Command, item->Value);
    }
}

void TFormOrbiton::ReceivedFrame(int Length) {
    if (CheckBoxShowCmd->Checked())
        LogBytes("<<", ReceiveBuffer, Length);
    if (PageControlTop->ActivePage() == TabSheetPelcoAnalyzer)
        AnalyzeFrame(ReceiveBuffer[0] == PelcoPStx, *reinterpret_cast<const TPelcoFrame*>(ReceiveBuffer),
                     Length);
}

// Data that is no frame: flagged on the analyzer page and logged.
void TFormOrbiton::ReceivedOther(int Count) {
    if (PageControlTop->ActivePage() == TabSheetPelcoAnalyzer)
        HighlightPanel(PanelFrameNotRecognized, true);
    if (Count > 0 && CheckBoxShowCmd->Checked())
        LogBytes("<<", ReceiveBuffer, Count);
}

void TFormOrbiton::ReceiveSerial(DWORD Budget) {
    int budget = static_cast<int>(std::min<DWORD>(Budget, 0x7FFFFFFF));
    while (budget > 0 && ComPort.BytesAvailable() > 0) {
        int n = static_cast<int>(ComPort.Read(ReceiveBuffer, 1));
        const int length = n == 1 ? FrameLengthOf(ReceiveBuffer[0]) : 0;
        if (length > 0) {
            if (ComPort.WaitForBytes(static_cast<DWORD>(length - 1), 100, 10))
                n += static_cast<int>(ComPort.Read(ReceiveBuffer + 1, static_cast<DWORD>(length - 1)));
            if (n == length) {
                ReceivedFrame(n);
                budget -= n;
                continue;
            }
        }
        const int waiting = static_cast<int>(std::min<DWORD>(ComPort.BytesAvailable(), 0x7FFFFFFF));
        const int more = MoreToRead(n, waiting, budget);
        if (more > 0)
            n += static_cast<int>(ComPort.Read(ReceiveBuffer + n, static_cast<DWORD>(more)));
        ReceivedOther(n);
        // A pass that read nothing still counts, so a port that keeps reporting bytes it
        // cannot deliver ends the tick.
        budget -= std::max(n, 1);
    }
}

bool TFormOrbiton::ReceiveTcp(int Budget) {
    int budget = Budget;
    while (ClientSocket.IsOpen() && ClientSocket.Wait(0, 0)) {
        // Bytes that came after the tick began wait for the next tick; an end of the
        // connection is still noticed now.
        if (budget <= 0 && ClientSocket.BytesAvailable() > 0)
            break;
        int n = ClientSocket.Receive(ReceiveBuffer, 1, 5000);
        if (n == 0) {
            PageControlBottom->SetActivePage(TabSheetMessages);
            Memo->Lines()->Add("Zdalny host zakończył połączenie.");
            ShowDisconnectWarning();
            return false;
        }
        const int length = FrameLengthOf(ReceiveBuffer[0]);
        if (length > 0) {
            n += ClientSocket.Receive(ReceiveBuffer + 1, length - 1, 100);
            if (n == length) {
                ReceivedFrame(n);
                budget -= n;
                continue;
            }
        }
        const int more = MoreToRead(n, ClientSocket.BytesAvailable(), budget);
        if (more > 0)
            n += ClientSocket.Receive(ReceiveBuffer + n, more, 5000);
        ReceivedOther(n);
        budget -= n;
    }
    return true;
}
