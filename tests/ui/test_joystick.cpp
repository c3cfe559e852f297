// The on-screen joystick driven with the mouse over a pseudo-terminal: the speeds and the
// knob's place by pointer offset, the send spacing, the release, the guards, a failed send,
// the hidden and confined pointer, and the cross-hair of both panes.
#include "DrivingSupport.h"
#include "Kernel.h"

#include <QCursor>
#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The Pelco-D pan-tilt frame of a speed pair: negative pan is left, negative tilt up.
std::string PanTilt(int address, int pan, int tilt) {
    int bits = 0;
    if (pan < 0)
        bits |= 0x04;
    else if (pan > 0)
        bits |= 0x02;
    if (tilt < 0)
        bits |= 0x08;
    else if (tilt > 0)
        bits |= 0x10;
    return PelcoD(address, 0x00, bits, std::abs(pan), std::abs(tilt));
}

const std::string Stop = PelcoD(1, 0, 0, 0, 0);

// The frames received, a repeater's resends of the same frame folded into one.
std::vector<std::string> Frames(const std::string& bytes) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + 7 <= bytes.size(); at += 7) {
        std::string frame = Hex(bytes.substr(at, 7));
        if (frames.empty() || frames.back() != frame)
            frames.push_back(frame);
    }
    if (bytes.size() % 7 != 0)
        frames.push_back("cut: " + Hex(bytes.substr(bytes.size() - bytes.size() % 7)));
    return frames;
}

class Joystick : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        form->EditID->SetText("1");
    }
    void TearDown() override {
        SetTickCountShift(0);
        DrivingWindow::TearDown();
    }

    // The tick count reads t from now on (and runs on from there).
    static void SetClock(DWORD t) {
        SetTickCountShift(0);
        SetTickCountShift(t - GetTickCount());
    }

    TPanel* Knob() const { return form->PanelJoyButton; }
    QWidget* KnobWidget() const { return Knob()->Widget(); }
    TPoint KnobPlace() const { return TPoint{Knob()->Left(), Knob()->Top()}; }
    TPoint Pointer() const {
        TPoint p;
        GetCursorPos(&p);
        return p;
    }

    // The pointer goes to the knob's centre and the button goes down there.
    void PressKnob(Qt::MouseButton button = Qt::LeftButton) {
        origin = KnobWidget()->mapToGlobal(KnobWidget()->rect().center());
        QCursor::setPos(origin);
        Pump();
        QTest::mousePress(KnobWidget(), button, {}, KnobWidget()->mapFromGlobal(origin));
        Pump();
    }
    // The pointer moves by (dx, dy) from the press while the button is held. Offscreen there
    // is no grab that brings the move to the knob, so it is handed to the knob as well.
    void MoveBy(int dx, int dy) {
        QCursor::setPos(origin + QPoint(dx, dy));
        Pump();
        QTest::mouseMove(KnobWidget(), KnobWidget()->mapFromGlobal(QCursor::pos()));
        Pump();
    }
    void ReleaseKnob(Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(KnobWidget(), button, {}, KnobWidget()->mapFromGlobal(QCursor::pos()));
        Pump();
    }

    bool Held() const { return Screen->Cursor() == crNone && Knob()->Color() == clBtnText; }
    bool AtRest() const {
        return Screen->Cursor() == crDefault && Knob()->Color() == clBtnFace && KnobPlace() == TPoint{83, 83};
    }
    // Not confined: the pointer goes 200 pixels past the press and reads there.
    bool PointerFree() {
        const QPoint far = origin + QPoint(200, 200);
        QCursor::setPos(far);
        Pump();
        return Pointer() == TPoint{far.x(), far.y()};
    }

    QPoint origin;
};

struct TOffsetCase {
    int Offset;
    int Speed;
};

const TOffsetCase OffsetCases[] = {{0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},   {5, 0},
                                   {6, 0},   {7, 0},   {8, 1},   {9, 2},   {10, 3},  {20, 11},
                                   {40, 29}, {60, 46}, {79, 62}, {80, 63}, {81, 255}};

TEST_F(Joystick, EachOffsetSendsItsSpeedAndPlacesTheKnob) {
    ASSERT_TRUE(OpenSerial());
    for (bool tilt : {false, true}) {
        for (int sign : {1, -1}) {
            for (const TOffsetCase& c : OffsetCases) {
                const int d = sign * c.Offset;
                SCOPED_TRACE((tilt ? "tilt " : "pan ") + std::to_string(d));
                PressKnob();
                ASSERT_TRUE(Held());
                MoveBy(tilt ? 0 : d, tilt ? d : 0);
                const int v = sign * c.Speed;
                EXPECT_EQ(Hex(FarEnd(7)), Hex(PanTilt(1, tilt ? 0 : v, tilt ? v : 0)));
                // The knob stays centred in the dead zone and then follows the pointer.
                const int k = c.Offset > 6 ? d : 0;
                EXPECT_EQ(KnobPlace(), (TPoint{83 + (tilt ? 0 : k), 83 + (tilt ? k : 0)}));
                ReleaseKnob();
                EXPECT_EQ(Hex(FarEnd(7)), Hex(Stop));
            }
        }
    }
    EXPECT_EQ(FarEndRest(), "");
}

TEST_F(Joystick, FullDeflectionHoldsThePointerAtTheTravelAndSendsTurbo) {
    ASSERT_TRUE(OpenSerial());
    // Only the low 8 bits of the address are sent; the field keeps what was typed.
    form->EditID->SetText("258");
    PressKnob();
    MoveBy(-200, -200);
    EXPECT_EQ(Pointer(), (TPoint{origin.x() - 81, origin.y() - 81}));
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PanTilt(2, -255, -255)));
    EXPECT_EQ(KnobPlace(), (TPoint{2, 2}));
    EXPECT_EQ(form->EditID->Text(), "258");

    SetClock(GetTickCount() + 100);
    MoveBy(200, 200);
    EXPECT_EQ(Pointer(), (TPoint{origin.x() + 81, origin.y() + 81}));
    EXPECT_EQ(KnobPlace(), (TPoint{164, 164}));
    SetClock(GetTickCount() + 100);
    MoveBy(0, 80);
    EXPECT_EQ(KnobPlace(), (TPoint{83, 163}));
    EXPECT_EQ(Frames(FarEnd(14)),
              (std::vector<std::string>{Hex(PanTilt(2, 255, 255)), Hex(PanTilt(2, 0, 63))}));

    ReleaseKnob();
    EXPECT_TRUE(AtRest());
    EXPECT_TRUE(PointerFree());
}

TEST_F(Joystick, MovesWithin100msPlaceTheKnobAndSendNothing) {
    ASSERT_TRUE(OpenSerial());
    PressKnob();
    // Across the wrap of the tick count; the clock runs on between the steps, so each
    // step keeps a margin from the 100 ms.
    const DWORD start = 0u - 50u;
    SetClock(start);
    MoveBy(20, 0);
    EXPECT_EQ(KnobPlace(), (TPoint{103, 83}));
    SetClock(start + 40);
    MoveBy(40, 0);
    EXPECT_EQ(KnobPlace(), (TPoint{123, 83}));
    SetClock(start + 80);
    MoveBy(60, -10);
    EXPECT_EQ(KnobPlace(), (TPoint{143, 73}));
    SetClock(start + 120);
    MoveBy(-20, 10);
    EXPECT_EQ(KnobPlace(), (TPoint{63, 93}));
    ReleaseKnob();
    EXPECT_EQ(Frames(FarEndRest()),
              (std::vector<std::string>{Hex(PanTilt(1, 11, 0)), Hex(PanTilt(1, -11, 3)), Hex(Stop)}));
}

TEST_F(Joystick, AKnobHeldStillIsRepeatedUntilItIsBackInTheDeadZone) {
    ASSERT_TRUE(OpenSerial());
    PressKnob();
    MoveBy(30, 30);
    const std::string moving = PanTilt(1, 20, 20);
    EXPECT_EQ(Hex(FarEnd(14)), Hex(moving + moving));
    EXPECT_TRUE(form->TimerCommandRepeater->Enabled());

    SetClock(GetTickCount() + 100);
    MoveBy(3, -3);
    EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
    EXPECT_FALSE(form->TimerCommandRepeater->Enabled());
    const std::vector<std::string> frames = Frames(FarEndRest());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), Hex(Stop));
    EXPECT_TRUE(Held());
    ReleaseKnob();
    EXPECT_EQ(Hex(FarEndRest()), Hex(Stop));
}

TEST_F(Joystick, TheReleaseStopsOnceOrTwiceAndFreesThePointer) {
    ASSERT_TRUE(OpenSerial());
    for (bool doubleStop : {false, true}) {
        SCOPED_TRACE(doubleStop ? "double stop" : "single stop");
        form->CheckBoxDoubleStopCmd->SetChecked(doubleStop);
        EXPECT_TRUE(AtRest());
        PressKnob();
        EXPECT_TRUE(Held());
        EXPECT_EQ(FarEndRest(200), "") << "a press alone sends nothing";
        MoveBy(-40, 20);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PanTilt(1, -29, 11)));
        ReleaseKnob();
        EXPECT_TRUE(AtRest());
        EXPECT_FALSE(form->TimerCommandRepeater->Enabled());
        EXPECT_EQ(Hex(FarEndRest()), Hex(doubleStop ? Stop + Stop : Stop));
        EXPECT_TRUE(PointerFree());
    }
}

TEST_F(Joystick, ARightClickStartsNoDragAndItsReleaseStops) {
    ASSERT_TRUE(OpenSerial());
    for (bool doubleStop : {false, true}) {
        SCOPED_TRACE(doubleStop ? "double stop" : "single stop");
        form->CheckBoxDoubleStopCmd->SetChecked(doubleStop);
        PressKnob(Qt::RightButton);
        EXPECT_TRUE(AtRest());
        EXPECT_TRUE(PointerFree());
        QCursor::setPos(origin);
        Pump();
        MoveBy(30, 0);
        EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
        EXPECT_EQ(FarEndRest(200), "");
        MoveBy(0, 0);
        ReleaseKnob(Qt::RightButton);
        EXPECT_TRUE(AtRest());
        EXPECT_EQ(Hex(FarEndRest()), Hex(doubleStop ? Stop + Stop : Stop));
    }
}

TEST_F(Joystick, WithTheLinkClosedAPressDoesNothing) {
    form->CheckBoxDoubleStopCmd->SetChecked(true);
    const std::size_t mark = LogSize();
    PressKnob();
    EXPECT_TRUE(AtRest());
    EXPECT_TRUE(PointerFree());
    QCursor::setPos(origin);
    Pump();
    MoveBy(50, 50);
    EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
    ReleaseKnob();
    EXPECT_TRUE(AtRest());
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{}) << "no send was tried";
    EXPECT_EQ(form->CheckBoxConnect->Color(), clBtnFace);
}

TEST_F(Joystick, AFailedSendEndsTheDragWithoutAStop) {
    ASSERT_TRUE(OpenSerial());
    form->CheckBoxShowCmd->SetChecked(true);
    form->CheckBoxDoubleStopCmd->SetChecked(true);
    PressKnob();
    MoveBy(20, 0);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PanTilt(1, 11, 0)));
    pty->CloseFarEnd();
    const std::size_t mark = LogSize();
    SetClock(GetTickCount() + 100);
    MoveBy(40, 0);
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    EXPECT_TRUE(AtRest());
    const std::vector<std::string> log = LogFrom(mark);
    EXPECT_EQ(log, (std::vector<std::string>{">> " + Hex(PanTilt(1, 29, 0)), "", "Nie wysłano komendy.", "",
                                             "Port niepołączony."}));
    // The button's release, still to come, sends nothing either.
    ReleaseKnob();
    EXPECT_EQ(LogFrom(mark), log);
    EXPECT_TRUE(PointerFree());
}

// ---- the cross-hair

TEST_F(Joystick, BothPanesShowTheCrossHairThroughTheKnobAtRest) {
    ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
    for (TPaintBox* box : {form->PaintBoxJoyPane, form->PaintBoxAnalyzerPane}) {
        SCOPED_TRACE(box->Name());
        ASSERT_EQ(box->Width(), 187);
        ASSERT_EQ(box->Height(), 187);
        const QImage image = box->Widget()->grab().toImage();
        ASSERT_EQ(image.width(), 187);
        const TColor paneRGB = ColorToRGB(clAppWorkSpace);
        const QRgb pane = qRgb(paneRGB & 0xFF, (paneRGB >> 8) & 0xFF, (paneRGB >> 16) & 0xFF);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = x == 93 || y == 93 ? qRgb(0, 0, 0) : pane;
                if ((image.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
