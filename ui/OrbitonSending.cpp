// Command sending: frames on the active link, their repetition and the disconnect warning.
#include "OrbitonUnit.h"

#include <cstring>

namespace {

// Stop and the preset commands end a movement; every other command keeps it going.
bool EndsMovement(TPelcoCommand type) {
    return type == cmdStop || type == cmdSetPreset || type == cmdClearPreset || type == cmdGotoPreset;
}

} // namespace

bool TFormOrbiton::IsPelcoD() {
    return ComboBoxProtocol->ItemIndex() == 0;
}

bool TFormOrbiton::SendStandardCommand(std::uint8_t Address, TPelcoCommand Type, std::uint8_t Value) {
    const bool pelcoD = IsPelcoD();
    TPelcoFrame frame = {};
    BuildCommandFrame(frame, pelcoD, Type, Address, Value);
    return SendFrame(frame, pelcoD, !EndsMovement(Type));
}

bool TFormOrbiton::SendPanTiltCommand(std::uint8_t Address, int Pan, int Tilt) {
    const bool pelcoD = IsPelcoD();
    TPelcoFrame frame = {};
    BuildPanTiltFrame(frame, pelcoD, Address, Pan, Tilt);
    return SendFrame(frame, pelcoD, Pan != 0 || Tilt != 0);
}

bool TFormOrbiton::SendFrame(const TPelcoFrame& Frame, bool PelcoD, bool Repeat) {
    const int length = PelcoD ? PelcoDFrameLength : PelcoPFrameLength;
    if (SendBytes(Frame, length)) {
        LastFrameLength = length;
        std::memcpy(LastFrame, Frame, static_cast<std::size_t>(length));
        // Only a change of state touches the timer, so an armed repeater keeps its period.
        if (TimerCommandRepeater->Enabled() != Repeat)
            TimerCommandRepeater->SetEnabled(Repeat);
        return true;
    }
    ReportFailedSend();
    return false;
}

void TFormOrbiton::ReportFailedSend() {
    AddLogLine("");
    AddLogLine("Nie wysłano komendy.");
    ShowDisconnectWarning();
}

// Logged and recorded before the write, so a block that then fails is in both.
bool TFormOrbiton::SendBytes(const std::uint8_t* Data, int Count) {
    if (CheckBoxShowCmd->Checked())
        LogBytes(">>", Data, Count);
    if (CheckBoxMacroRecord->Checked() && Count != 0)
        RecordMacroCommand(Data, static_cast<unsigned>(Count));
    if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial)
        return ComPort.Write(Data, Count) == Count;
    return ClientSocket.Send(Data, Count, 5000) == Count;
}

void TFormOrbiton::LogBytes(const AnsiString& Prefix, const std::uint8_t* Data, int Count) {
    static const char digits[] = "0123456789ABCDEF";
    AnsiString line = Prefix;
    line.reserve(line.size() + static_cast<std::size_t>(Count > 0 ? Count : 0) * 3);
    for (int i = 0; i < Count; ++i) {
        line += ' ';
        line += digits[Data[i] >> 4];
        line += digits[Data[i] & 0x0F];
    }
    AddLogLine(line);
}

void TFormOrbiton::TimerCommandRepeaterTimer(TObject* /*Sender*/) {
    if (SendBytes(LastFrame, LastFrameLength))
        return;
    TimerCommandRepeater->SetEnabled(false);
    ReportFailedSend();
}

void TFormOrbiton::ShowDisconnectWarning() {
    TimerDisconnectWarningColorRemover->SetEnabled(false);
    CheckBoxConnect->SetChecked(false);
    CheckBoxConnect->SetColor(clRed);
    // Off and on again: the red lasts two seconds from the latest warning.
    TimerDisconnectWarningColorRemover->SetEnabled(true);
}

void TFormOrbiton::TimerDisconnectWarningColorRemoverTimer(TObject* /*Sender*/) {
    TimerDisconnectWarningColorRemover->SetEnabled(false);
    CheckBoxConnect->SetColor(clBtnFace);
}
