// The joystick's pointer under a real X server: hidden while the knob is held, kept within
// its travel of the press point, shown and free again after the release. The test starts
// its own Xvfb and drives it with XTest, so the clicks and moves come from the server.
#include "DrivingSupport.h"
#include "XServer.h"
#include "XSession.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string serverError; // why there is no X server, for every test to report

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

} // namespace

// The X server comes before the Qt application, which the test environment creates.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TXServer server;
    if (!GTEST_FLAG_GET(list_tests))
        UseXDisplay(server.Start(1280, 1024, "", serverError));
    return RUN_ALL_TESTS();
}
