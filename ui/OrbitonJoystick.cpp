// The on-screen joystick and the cross-hair of both panes.
#include "OrbitonUnit.h"

#include <algorithm>

namespace {

// How far the pointer may go from the press on each axis, and the dead zone around it.
constexpr int JoyTravel = 81;
constexpr int JoyDeadZone = 6;
constexpr int JoyTopSpeed = 63;
constexpr int JoyTurbo = 255;
constexpr DWORD JoySendInterval = 100;
constexpr int JoyRest = 83;
constexpr int JoySize = 25;
constexpr int CrossLine = 93;

struct TAxis {
    int Offset; // of the knob
    int Speed;
};

TAxis ReadAxis(int delta) {
    const int d = std::clamp(delta, -JoyTravel, JoyTravel);
    if (d >= -JoyDeadZone && d <= JoyDeadZone)
        return {0, 0};
    const int s = d > 0 ? d - JoyDeadZone : d + JoyDeadZone;
    // Only full deflection passes the top speed: the turbo value.
    const int v = s * 64 / 75;
    if (v > JoyTopSpeed)
        return {d, JoyTurbo};
    if (v < -JoyTopSpeed)
        return {d, -JoyTurbo};
    return {d, v};
}

} // namespace

void TFormOrbiton::PanelJoyButtonMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                                           int /*X*/, int /*Y*/) {
    if (Button != mbLeft || !CheckBoxConnect->Checked())
        return;
    JoyDragging = true;
    GetCursorPos(&JoyOrigin);
    Screen->SetCursor(crNone);
    PanelJoyButton->SetColor(clBtnText);
    // The first move may send at once.
    LastJoySendTick = GetTickCount() - JoySendInterval;
    const TRect bounds{JoyOrigin.x - JoyTravel, JoyOrigin.y - JoyTravel, JoyOrigin.x + JoyTravel + 1,
                       JoyOrigin.y + JoyTravel + 1};
    ClipCursor(&bounds);
}

void TFormOrbiton::PanelJoyButtonMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
    if (!JoyDragging)
        return;
    TPoint pointer;
    GetCursorPos(&pointer);
    const TAxis pan = ReadAxis(pointer.x - JoyOrigin.x);
    const TAxis tilt = ReadAxis(pointer.y - JoyOrigin.y);
    PanelJoyButton->SetBounds(JoyRest + pan.Offset, JoyRest + tilt.Offset, JoySize, JoySize);
    PanelJoyPane->Repaint();
    const auto address = static_cast<std::uint8_t>(StrToIntDef(EditID->Text(), 0) & 0xFF);
    // Unsigned, so the spacing holds across the wrap of the tick count.
    if (GetTickCount() - LastJoySendTick < JoySendInterval)
        return;
    LastJoySendTick = GetTickCount();
    if (!SendPanTiltCommand(address, pan.Speed, tilt.Speed))
        PanelJoyButtonMouseUp(PanelJoyButton, mbLeft, TShiftState(), 0, 0);
}

void TFormOrbiton::PanelJoyButtonMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                         int /*X*/, int /*Y*/) {
    JoyDragging = false;
    Screen->SetCursor(crDefault);
    PanelJoyButton->SetColor(clBtnFace);
    PanelJoyButton->SetBounds(JoyRest, JoyRest, JoySize, JoySize);
    ClipCursor(nullptr);
    if (!CheckBoxConnect->Checked())
        return;
    const auto address = static_cast<std::uint8_t>(StrToIntDef(EditID->Text(), 0) & 0xFF);
    SendPanTiltCommand(address, 0, 0);
    if (CheckBoxDoubleStopCmd->Checked())
        SendPanTiltCommand(address, 0, 0);
}

void TFormOrbiton::PaintBoxCrossPanePaint(TObject* Sender) {
    if (auto* box = dynamic_cast<TPaintBox*>(Sender))
        PaintCross(box);
}

// Through the centre of the knob at rest.
void TFormOrbiton::PaintCross(TPaintBox* Box) {
    TCanvas* canvas = Box->Canvas();
    canvas->MoveTo(CrossLine, 0);
    canvas->LineTo(CrossLine, Box->Height());
    canvas->MoveTo(0, CrossLine);
    canvas->LineTo(Box->Width(), CrossLine);
}
