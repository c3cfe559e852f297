// The joystick's pointer under a real X server: hidden while the knob is held, kept within
// its travel of the press point, shown and free again after the release. The test starts
// its own Xvfb and drives it with XTest, so the clicks and moves come from the server.
#include "DrivingSupport.h"
#include "FormsTesting.h"
#include "XServer.h"
#include "XSession.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string serverError; // why there is no X server, for every test to report

// How a held knob or speed button loses the mouse before its release.
enum class TLoss { Unmapped, ModalBox, FocusTaken, PageSwitched };
struct TLossCase {
    const char* What;
    bool Knob;
    TLoss Loss;
    bool DoubleStop;
};

class PointerUnderX : public DrivingWindow {
protected:
    void SetUp() override {
        if (!serverError.empty())
            FAIL() << serverError;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        x = std::make_unique<TXClient>();
        ASSERT_TRUE(x->Ready()) << "no connection to the X server, or no XTest or XFixes";
        DrivingWindow::SetUp();
        // Away from the screen's edges, so the pointer can go 200 pixels past the knob.
        form->SetBounds(300, 300, form->Width(), form->Height());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()->windowHandle()));
        form->EditID->SetText("1");
    }
    void TearDown() override {
        DrivingWindow::TearDown();
        x.reset();
    }

    void MoveTo(QPoint p) { x->MoveTo(p.x(), p.y()); }
    QPoint ServerPointer() {
        int px = 0, py = 0;
        x->Pointer(px, py);
        return {px, py};
    }
    bool Held() const { return form->PanelJoyButton->Color() == clBtnText; }
    TPoint KnobPlace() const { return TPoint{form->PanelJoyButton->Left(), form->PanelJoyButton->Top()}; }
    QAbstractButton* SpeedButton() const {
        return static_cast<QAbstractButton*>(form->SpeedButtonRight->Widget());
    }
    QPoint KnobOrigin() const {
        QWidget* knob = form->PanelJoyButton->Widget();
        return knob->mapToGlobal(knob->rect().center());
    }

    // Connected, with speed 30 for the speed buttons.
    void StartDriving() {
        ASSERT_TRUE(OpenSerial());
        form->EditSpeed->SetText("30");
    }
    const std::string stop = PelcoD(1, 0, 0, 0, 0);

    // Presses the knob and moves it 30 pixels right, or presses the speed button right
    // (speed 30); the far end gets the movement's frame, and again while it is held.
    void HoldMoving(bool knob, std::string& movement) {
        const QPoint origin = KnobOrigin();
        const QPoint press = knob ? origin : SpeedButton()->mapToGlobal(SpeedButton()->rect().center());
        MoveTo(press);
        ASSERT_TRUE(ProcessUntil([&] { return ServerPointer() == press; }, 5000));
        x->Button(1, true);
        if (knob) {
            ASSERT_TRUE(ProcessUntil([&] { return Held(); }, 5000));
            MoveTo(origin + QPoint(30, 0));
            movement = PelcoD(1, 0x00, 0x02, 20, 0);
        } else {
            movement = PelcoD(1, 0x00, 0x02, 30, 0);
        }
        ASSERT_EQ(Hex(FarEnd(7)), Hex(movement));
        // Repeated while held.
        ASSERT_EQ(Hex(FarEnd(7, 1000)), Hex(movement));
    }
    // What came once the movement was lost: at most one resend, then its stops.
    void ExpectEndedWith(const std::string& after, const std::string& movement, const std::string& stops) {
        const std::string resend =
            after.size() > stops.size() ? after.substr(0, after.size() - stops.size()) : "";
        EXPECT_TRUE(resend.empty() || resend == movement)
            << "at most one resend before the stop: " << Hex(after);
        EXPECT_EQ(Hex(after.substr(after.size() - std::min(after.size(), stops.size()))), Hex(stops));
    }

    std::unique_ptr<TXClient> x;
};

TEST_F(PointerUnderX, HoldingTheKnobHidesAndConfinesThePointerUntilTheRelease) {
    ASSERT_TRUE(OpenSerial());
    QWidget* knob = form->PanelJoyButton->Widget();
    const QPoint origin = knob->mapToGlobal(knob->rect().center());
    MoveTo(origin);
    ASSERT_TRUE(ProcessUntil([&] { return ServerPointer() == origin && !x->CursorHidden(); }, 5000));

    x->Button(1, true);
    ASSERT_TRUE(ProcessUntil([&] { return Held(); }, 5000));
    EXPECT_TRUE(x->CursorHidden());

    MoveTo(origin + QPoint(-200, -200));
    const QPoint upLeft = origin + QPoint(-81, -81);
    EXPECT_TRUE(ProcessUntil(
        [&] {
            return ServerPointer() == upLeft && KnobPlace() == TPoint{2, 2};
        },
        5000))
        << "pointer at " << ServerPointer().x() << "," << ServerPointer().y();
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, 0x0C, 0xFF, 0xFF)));
    MoveTo(origin + QPoint(200, 200));
    const QPoint downRight = origin + QPoint(81, 81);
    EXPECT_TRUE(ProcessUntil(
        [&] {
            return ServerPointer() == downRight && KnobPlace() == TPoint{164, 164};
        },
        5000))
        << "pointer at " << ServerPointer().x() << "," << ServerPointer().y();
    EXPECT_TRUE(x->CursorHidden());

    x->Button(1, false);
    ASSERT_TRUE(ProcessUntil([&] { return !Held(); }, 5000));
    EXPECT_TRUE(ProcessUntil([&] { return !x->CursorHidden(); }, 5000));
    EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
    const std::string rest = FarEndRest();
    ASSERT_GE(rest.size(), 7u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 7)), Hex(PelcoD(1, 0, 0, 0, 0)));

    // Free again: over the window, where a confinement left behind would still act, the
    // pointer stays where the server put it.
    const QPoint away = origin + QPoint(-150, 100);
    ASSERT_TRUE(form->Widget()->geometry().contains(away));
    MoveTo(away);
    Pump(200);
    EXPECT_EQ(ServerPointer(), away);
}

// A held knob or speed button whose window stops getting the mouse before the release: the
// window unmapped (as minimising does; another client can then take the pointer), or a
// modal box in front of it. The movement ends as the release ends it, at once: at most
// one resend comes before the stop, nothing after it, and the pointer is free and shown
// when the window is back.
TEST_F(PointerUnderX, AWindowThatLosesTheMouseMidMovementEndsItAsTheReleaseDoes) {
    const TLossCase cases[] = {
        {"knob, unmapped", true, TLoss::Unmapped, true},
        {"knob, modal box", true, TLoss::ModalBox, false},
        {"speed button, unmapped", false, TLoss::Unmapped, false},
        {"speed button, modal box", false, TLoss::ModalBox, true},
    };
    ASSERT_NO_FATAL_FAILURE(StartDriving());
    QWidget* window = form->Widget()->window();
    QAbstractButton* right = SpeedButton();
    const QPoint origin = KnobOrigin();
    for (const TLossCase& c : cases) {
        SCOPED_TRACE(c.What);
        form->CheckBoxDoubleStopCmd->SetChecked(c.DoubleStop);
        std::string movement;
        ASSERT_NO_FATAL_FAILURE(HoldMoving(c.Knob, movement));

        std::string after;
        if (c.Loss == TLoss::Unmapped) {
            x->Unmap(window->winId());
            after = FarEndRest(600);
            // Another client may take the pointer now, and the button is let go there.
            EXPECT_TRUE(x->GrabPointer());
            x->Button(1, false);
            x->UngrabPointer();
            x->Map(window->winId());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
        } else {
            bool shown = false;
            WhenModalShown([&](QWidget* box) {
                shown = true;
                after = FarEndRest(600);
                x->Button(1, false);
                PressMessageBoxButton(box, QMessageBox::Ok);
            });
            Application->MessageBox("Uwaga", "Orbiton", MB_OK);
            ASSERT_TRUE(shown);
        }
        ExpectEndedWith(after, movement, c.DoubleStop ? stop + stop : stop);
        EXPECT_EQ(FarEndRest(600), "") << "nothing after the stop";
        EXPECT_FALSE(Held());
        EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
        EXPECT_FALSE(right->isDown()) << "the button is not drawn down";

        // The pointer is shown and goes where the server puts it, also over the window.
        const QPoint away = origin + QPoint(-150, 100);
        ASSERT_TRUE(form->Widget()->geometry().contains(away));
        MoveTo(away);
        Pump(200);
        EXPECT_EQ(ServerPointer(), away);
        EXPECT_TRUE(ProcessUntil([&] { return !x->CursorHidden(); }, 5000));
    }

    // The next press and release drive the knob as before.
    MoveTo(origin);
    ASSERT_TRUE(ProcessUntil([&] { return ServerPointer() == origin; }, 5000));
    x->Button(1, true);
    EXPECT_TRUE(ProcessUntil([&] { return Held(); }, 5000));
    x->Button(1, false);
    EXPECT_TRUE(ProcessUntil([&] { return !Held(); }, 5000));
}

// On X11 the release may still come after the let-go: a program that takes the keyboard
// focus leaves the press's pointer grab with the window, and Qt still hands the release to
// a control whose page was switched away. That release is the lost one: the camera and the
// macro being recorded get the stops of one release, and nothing after them.
TEST_F(PointerUnderX, AReleaseThatStillComesAfterTheLetGoSendsNoSecondStop) {
    const TLossCase cases[] = {
        {"knob, focus taken", true, TLoss::FocusTaken, true},
        {"knob, page switched", true, TLoss::PageSwitched, false},
        {"speed button, focus taken", false, TLoss::FocusTaken, false},
        {"speed button, page switched", false, TLoss::PageSwitched, true},
    };
    ASSERT_NO_FATAL_FAILURE(StartDriving());
    QWidget* window = form->Widget()->window();
    const auto recordedStops = [&] {
        int count = 0;
        TStringList* lines = TFormOrbitonTest::MacroList(form);
        for (int i = 0; i < lines->Count(); ++i) {
            const std::string line = lines->Get(i);
            count += line.substr(line.find(' ') + 1) == Hex(stop);
        }
        return count;
    };
    for (const TLossCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Without a window manager nothing activates the window but the program itself.
        window->activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window->isActiveWindow(); }, 5000))
            << "the window is not active";
        form->CheckBoxDoubleStopCmd->SetChecked(c.DoubleStop);
        form->CheckBoxMacroRecord->SetChecked(true);
        std::string movement;
        ASSERT_NO_FATAL_FAILURE(HoldMoving(c.Knob, movement));

        if (c.Loss == TLoss::FocusTaken) {
            x->TakeFocus();
            EXPECT_TRUE(ProcessUntil([&] { return !window->isActiveWindow(); }, 5000));
        } else {
            form->PageControlTop->SetActivePage(form->TabSheetPelcoAnalyzer);
        }
        const std::string stops = c.DoubleStop ? stop + stop : stop;
        ExpectEndedWith(FarEndRest(600), movement, stops);
        x->Button(1, false);
        EXPECT_EQ(Hex(FarEndRest(600)), "") << "nothing after the stops of the let-go";
        form->CheckBoxMacroRecord->SetChecked(false);
        EXPECT_EQ(recordedStops(), c.DoubleStop ? 2 : 1);
        EXPECT_FALSE(Held());
        EXPECT_EQ(KnobPlace(), (TPoint{83, 83}));
        EXPECT_FALSE(SpeedButton()->isDown()) << "the button is not drawn down";

        x->DropWindow();
        form->PageControlTop->SetActivePage(form->TabSheetPTZDriver);
    }

    // Only the lost release was ignored: the next one ends the next movement.
    form->CheckBoxDoubleStopCmd->SetChecked(false);
    std::string movement;
    ASSERT_NO_FATAL_FAILURE(HoldMoving(true, movement));
    x->Button(1, false);
    EXPECT_TRUE(ProcessUntil([&] { return !Held(); }, 5000));
    ExpectEndedWith(FarEndRest(600), movement, stop);
}

} // namespace

// The X server comes before the Qt application, which the test environment creates.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TXServer server;
    if (!GTEST_FLAG_GET(list_tests))
        UseXDisplay(server.Start(1280, 1024, "", serverError));
    return RUN_ALL_TESTS();
}
