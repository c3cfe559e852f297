// Driving a camera from the window: the speed, preset, user-command and address buttons,
// the wheel, the command repeater and the disconnect warning, over a pseudo-terminal.
#include "DrivingSupport.h"

#include <chrono>

namespace {

using Sending = DrivingWindow;

TEST_F(Sending, SpeedButtonPressSendsItsCommandAndReleaseOneStop) {
    ASSERT_TRUE(OpenSerial());
    form->EditID->SetText("1");
    form->EditSpeed->SetText("32");
    Press(form->SpeedButtonLeft);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, 0x04, 0x20, 0x00)));
    Release(form->SpeedButtonLeft);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0, 0, 0, 0)));
    EXPECT_EQ(FarEndRest(), "");
}

} // namespace
