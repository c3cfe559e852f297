// Driving a camera from the window: the speed, preset, user-command and address buttons,
// the wheel, the command repeater and the disconnect warning, over a pseudo-terminal.
#include "DrivingSupport.h"

#include <QApplication>
#include <QWheelEvent>
#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A driving window with camera 1 and speed 32, which is the 0x20 in the expected frames. Tests
// work the controls and then read the far end of the line, so bytes left unread by one step would
// be taken for the answer to the next.
class Sending : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        form->EditID->SetText("1");
        form->EditSpeed->SetText("32");
    }

    TCustomCommand& Custom(int index) { return TFormOrbitonTest::CustomCommands(form)[index]; }
    // Writes straight into the form's own command, so the matching button sends these bytes at its
    // next click. The text must fit the command's byte array, as the copy sets no limit; the
    // longest one used here has 12 bytes.
    void SetRaw(int index, const std::string& bytes) {
        TCustomCommand& command = Custom(index);
        command.Type = ctUserCommand;
        command.Size = static_cast<std::uint8_t>(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            command.Bytes[i] = static_cast<std::uint8_t>(bytes[i]);
    }

    // One notch of the wheel over the driver page.
    void Wheel(int delta) {
        QWidget* w = form->GroupBoxMainDriver->Widget();
        const QPointF pos(5, 5);
        QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent returns after the handler has run, which is what lets a caller time the pause
        // inside it.
        QApplication::sendEvent(w, &event);
    }

    // A click toggles the box, so it is made only when the state differs. A failed assertion
    // leaves just this helper, and the test goes on.
    void Tick(TCheckBox* box, bool checked) {
        if (box->Checked() != checked)
            Click(box);
        ASSERT_EQ(box->Checked(), checked);
    }

    bool RepeaterOn() const { return form->TimerCommandRepeater->Enabled(); }
};

// The command bytes and both speeds are zero: FF 01 00 00 00 00 01, the last byte being the sum of
// the five before it.
const std::string Stop = PelcoD(1, 0, 0, 0, 0);

// The button is a pointer to a member because the table is built before a form exists; the test
// binds it to the current form with form->*c.Button.
struct TSpeedCase {
    const char* Name;
    TSpeedButton* TFormOrbiton::*Button;
    std::string Frame; // for camera 1 at speed 0x20
};

// The wire bytes of each button's command, camera 1, speed 0x20.
const TSpeedCase SpeedCases[] = {
    {"Left", &TFormOrbiton::SpeedButtonLeft, PelcoD(1, 0x00, 0x04, 0x20, 0x00)},
    {"Right", &TFormOrbiton::SpeedButtonRight, PelcoD(1, 0x00, 0x02, 0x20, 0x00)},
    {"Up", &TFormOrbiton::SpeedButtonUp, PelcoD(1, 0x00, 0x08, 0x00, 0x20)},
    {"Down", &TFormOrbiton::SpeedButtonDown, PelcoD(1, 0x00, 0x10, 0x00, 0x20)},
    {"LeftUp", &TFormOrbiton::SpeedButtonLeftUp, PelcoD(1, 0x00, 0x0C, 0x20, 0x20)},
    {"LeftDown", &TFormOrbiton::SpeedButtonLeftDown, PelcoD(1, 0x00, 0x14, 0x20, 0x20)},
    {"RightUp", &TFormOrbiton::SpeedButtonRightUp, PelcoD(1, 0x00, 0x0A, 0x20, 0x20)},
    {"RightDown", &TFormOrbiton::SpeedButtonRightDown, PelcoD(1, 0x00, 0x12, 0x20, 0x20)},
    {"ZoomIn", &TFormOrbiton::SpeedButtonZoomIn, PelcoD(1, 0x00, 0x20, 0x00, 0x00)},
    {"ZoomOut", &TFormOrbiton::SpeedButtonZoomOut, PelcoD(1, 0x00, 0x40, 0x00, 0x00)},
    {"FocusNear", &TFormOrbiton::SpeedButtonFocusNear, PelcoD(1, 0x00, 0x80, 0x00, 0x00)},
    {"FocusFar", &TFormOrbiton::SpeedButtonFocusFar, PelcoD(1, 0x01, 0x00, 0x00, 0x00)},
    {"IrisOpen", &TFormOrbiton::SpeedButtonIrisOpen, PelcoD(1, 0x02, 0x00, 0x00, 0x00)},
    {"IrisClose", &TFormOrbiton::SpeedButtonIrisClose, PelcoD(1, 0x04, 0x00, 0x00, 0x00)},
};

// Runs the table twice, so a release is seen to send 7 bytes and then, with double stop, 14. The
// diagonal buttons join two direction bits: LeftUp is 0x04 + 0x08 = 0x0C, with both speed bytes at
// 0x20.
TEST_F(Sending, EachSpeedButtonSendsItsCommandOnPressAndStopsOnRelease) {
    ASSERT_TRUE(OpenSerial());
    for (bool doubleStop : {false, true}) {
        Tick(form->CheckBoxDoubleStopCmd, doubleStop);
        for (const TSpeedCase& c : SpeedCases) {
            SCOPED_TRACE(std::string(c.Name) + (doubleStop ? " with double stop" : ""));
            TSpeedButton* button = form->*c.Button;
            Press(button);
            EXPECT_EQ(Hex(FarEnd(7)), Hex(c.Frame));
            EXPECT_TRUE(RepeaterOn());
            Release(button);
            EXPECT_EQ(Hex(FarEnd(doubleStop ? 14 : 7)), Hex(doubleStop ? Stop + Stop : Stop));
            EXPECT_FALSE(RepeaterOn());
        }
    }
    EXPECT_EQ(FarEndRest(), "");
}

// Press and release together give one frame. The whole rest of the line is read, since a count of
// 7 would hide a second stop.
TEST_F(Sending, TheStopButtonSendsOneStopEvenWithDoubleStop) {
    ASSERT_TRUE(OpenSerial());
    Tick(form->CheckBoxDoubleStopCmd, true);
    Press(form->SpeedButtonStop);
    Release(form->SpeedButtonStop);
    EXPECT_EQ(Hex(FarEndRest()), Hex(Stop));
}

TEST_F(Sending, PelcoPFramesAreEightBytes) {
    form->ComboBoxProtocol->SetItemIndex(1);
    ASSERT_TRUE(OpenSerial());
    // With 2 in the field the address byte is 1, one less, while the command and speed bytes keep
    // the values they have in Pelco-D.
    form->EditID->SetText("2");
    Press(form->SpeedButtonRight);
    // Pelco-P numbers cameras from 0.
    EXPECT_EQ(Hex(FarEnd(8)), Hex(PelcoP(1, 0x00, 0x02, 0x20, 0x00)));
    Release(form->SpeedButtonRight);
    EXPECT_EQ(Hex(FarEnd(8)), Hex(PelcoP(1, 0, 0, 0, 0)));
}

TEST_F(Sending, ARightButtonReleasedAwayFromTheButtonSendsNoStop) {
    ASSERT_TRUE(OpenSerial());
    TSpeedButton* button = form->SpeedButtonUp;
    const std::string up = PelcoD(1, 0x00, 0x08, 0x00, 0x20);
    Press(button, Qt::RightButton);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(up));
    // The point lies outside the button, up and to the left of its corner, so the button does not
    // see this as a release on itself.
    QTest::mouseRelease(button->Widget(), Qt::RightButton, {}, QPoint(-20, -20));
    Pump();
    // The camera goes on: the repeater resends the movement, no stop comes.
    EXPECT_EQ(Hex(FarEnd(7, 2000)), Hex(up));
    EXPECT_TRUE(RepeaterOn());

    // The left button's release reaches the pressed button wherever it happens.
    Press(button);
    QTest::mouseRelease(button->Widget(), Qt::LeftButton, {}, QPoint(-20, -20));
    Pump();
    EXPECT_FALSE(RepeaterOn());
    // A tick may have resent the movement before the stop was sent, so the number of frames is
    // open and the last 7 bytes are compared.
    std::string rest = FarEndRest();
    ASSERT_GE(rest.size(), 7u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 7)), Hex(Stop));
}

// The set and clear choices hold for one press: the press sends 0x03 or 0x05 and the choice falls
// back to goto, 0x07. Buttons count from 0 and presets from 1, so presets[2] sends 3 and
// presets[14] sends 15.
TEST_F(Sending, PresetButtonsFollowTheChosenActionForOnePress) {
    ASSERT_TRUE(OpenSerial());
    TButton** presets = TFormOrbitonTest::PresetButtons(form);
    struct TCase {
        TRadioButton* TFormOrbiton::*Radio;
        int Command2;
    };
    const TCase cases[] = {
        {&TFormOrbiton::RadioButtonGotoPreset, 0x07},
        {&TFormOrbiton::RadioButtonSetPreset, 0x03},
        {&TFormOrbiton::RadioButtonClearPreset, 0x05},
    };
    for (const TCase& c : cases) {
        Click(form->*c.Radio);
        Click(presets[2]);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, c.Command2, 0x00, 3)));
        EXPECT_TRUE(form->RadioButtonGotoPreset->Checked());
        EXPECT_EQ(TFormOrbitonTest::PresetAction(form), cmdGotoPreset);
        // The next press goes to the preset again.
        Click(presets[14]);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, 0x07, 0x00, 15)));
    }
    Click(form->ButtonCustomPresetN);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, 0x07, 0x00, 16)));
    EXPECT_FALSE(RepeaterOn());
}

TEST_F(Sending, UserCommandsSendTheirBytesOrTheirPreset) {
    ASSERT_TRUE(OpenSerial());
    TButton** buttons = TFormOrbitonTest::CustomCommandButtons(form);
    const std::string raw = Bytes({0x01, 0xFF, 0x00, 0xA0, 0x55, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    SetRaw(0, raw);
    // Reading the address would turn this text into 0, so finding it unchanged shows that it was
    // not read.
    form->EditID->SetText("abc");
    Click(buttons[0]);
    EXPECT_EQ(Hex(FarEnd(12)), Hex(raw));
    // The raw kind does not read the address field.
    EXPECT_EQ(form->EditID->Text(), "abc");
    form->EditID->SetText("4");

    struct TCase {
        TCustomCommandType Type;
        int Command2;
    };
    for (const TCase& c : {TCase{ctGotoPreset, 0x07}, TCase{ctSetPreset, 0x03}, TCase{ctClearPreset, 0x05}}) {
        Custom(5).Type = c.Type;
        Custom(5).PresetID = 131;
        // The preset action of the preset buttons plays no part here.
        Click(form->RadioButtonClearPreset);
        Click(buttons[5]);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(4, 0x00, c.Command2, 0x00, 131)));
        Click(form->RadioButtonGotoPreset);
    }

    // An unknown kind sends nothing, but the address has been read.
    Custom(6).Type = 7;
    form->EditID->SetText("007");
    Click(buttons[6]);
    EXPECT_EQ(form->EditID->Text(), "7");
    EXPECT_EQ(FarEndRest(), "");
}

// Nothing to send is not a failed send: the log gets the bare >> mark of an empty block and the
// link stays open.
TEST_F(Sending, AnEmptyRawCommandSendsNothingAndReportsNoFailure) {
    ASSERT_TRUE(OpenSerial());
    Tick(form->CheckBoxShowCmd, true);
    SetRaw(3, "");
    const std::size_t mark = LogSize();
    Click(TFormOrbitonTest::CustomCommandButtons(form)[3]);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{">>"}));
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(FarEndRest(), "");
}

// The log shows the block as sent, checksum included: 01 + 04 + 20 = 25 for the movement and 01
// for the stop.
TEST_F(Sending, SentBlocksAreLoggedWhileShowCommandsIsTicked) {
    ASSERT_TRUE(OpenSerial());
    Tick(form->CheckBoxShowCmd, true);
    const std::size_t mark = LogSize();
    Press(form->SpeedButtonLeft);
    Release(form->SpeedButtonLeft);
    EXPECT_EQ(LogFrom(mark),
              (std::vector<std::string>{">> FF 01 00 04 20 00 25", ">> FF 01 00 00 00 00 01"}));
}

// The wheel has no release, so its handler sends the zoom, waits and sends the stop itself before
// it returns. A positive delta zooms in with 0x20 and a negative one zooms out with 0x40.
TEST_F(Sending, TheWheelZoomsAndStopsAfterItsPause) {
    ASSERT_TRUE(OpenSerial());
    struct TCase {
        int Delta;
        bool DoubleStop;
        int Command2;
    };
    for (const TCase& c : {TCase{120, false, 0x20}, TCase{-120, true, 0x40}}) {
        SCOPED_TRACE(c.Delta);
        Tick(form->CheckBoxDoubleStopCmd, c.DoubleStop);
        const auto start = Clock::now();
        Wheel(c.Delta);
        const long long held = MsSince(start);
        // A little under 200 ms, to allow for a timer that fires early.
        EXPECT_GE(held, 190);
        EXPECT_EQ(Hex(FarEndRest()),
                  Hex(PelcoD(1, 0x00, c.Command2, 0x00, 0x00) + Stop + (c.DoubleStop ? Stop : "")));
        EXPECT_FALSE(RepeaterOn());
    }
}

// A number is sent by its low eight bits, yet the field keeps it as typed: 300 goes out as 44,
// since 300 - 256 = 44, and -1 goes out as 0xFF. Leading zeros are dropped, so 007 becomes 7, and
// an address that is empty or no number becomes 0.
TEST_F(Sending, AddressAndSpeedFieldsAreRewrittenAsRead) {
    ASSERT_TRUE(OpenSerial());
    struct TCase {
        const char* Id;
        const char* Speed;
        int Address;
        int Value;
        const char* IdAfter;
        const char* SpeedAfter;
    };
    const TCase cases[] = {
        {"abc", "32", 0, 0x20, "0", "32"},
        {"300", "255", 44, 255, "300", "255"},
        {"", "007", 0, 7, "0", "7"},
        {"010", "-1", 10, 0xFF, "10", "-1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        form->EditID->SetText(c.Id);
        form->EditSpeed->SetText(c.Speed);
        Press(form->SpeedButtonRight);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(c.Address, 0x00, 0x02, c.Value, 0x00)));
        EXPECT_EQ(form->EditID->Text(), c.IdAfter);
        EXPECT_EQ(form->EditSpeed->Text(), c.SpeedAfter);
        Release(form->SpeedButtonRight);
        // Takes the stop off the line, so that the next case reads its own movement first.
        FarEnd(7);
    }
}

// buttons[i] writes i + 1, so the ten give 1 to 10. The empty line afterwards shows that a new
// address alone sends no frame.
TEST_F(Sending, AddressButtonsSetTheAddressAndSendNothing) {
    ASSERT_TRUE(OpenSerial());
    TButton** buttons = TFormOrbitonTest::ChangeIDButtons(form);
    for (int i = 0; i < 10; ++i) {
        Click(buttons[i]);
        EXPECT_EQ(form->EditID->Text(), std::to_string(i + 1));
    }
    EXPECT_EQ(FarEndRest(), "");
}

// No link is opened here. The fields hold 007 and abc because a handler that read them would
// rewrite them as 7 and 0; their staying the same shows that the actions stop before that. The
// preset choice also stays on set, as a press that is refused does not use it up.
TEST_F(Sending, GuardedControlsDoNothingWhileTheLinkIsClosed) {
    TButton** presets = TFormOrbitonTest::PresetButtons(form);
    SetRaw(0, Bytes({0x01, 0x02}));
    const std::function<void()> actions[] = {
        [&] { Press(form->SpeedButtonLeft); },
        [&] { Release(form->SpeedButtonLeft); },
        [&] { Press(form->SpeedButtonStop); },
        [&] { Click(presets[0]); },
        [&] { Click(form->ButtonCustomPresetN); },
        [&] { Click(TFormOrbitonTest::CustomCommandButtons(form)[0]); },
        [&] { Click(TFormOrbitonTest::CustomCommandButtons(form)[1]); },
        [&] { Wheel(120); },
    };
    Click(form->RadioButtonSetPreset);
    form->EditID->SetText("007");
    form->EditSpeed->SetText("abc");
    const std::size_t mark = LogSize();
    for (const auto& action : actions)
        action();
    EXPECT_EQ(form->EditID->Text(), "007");
    EXPECT_EQ(form->EditSpeed->Text(), "abc");
    EXPECT_TRUE(form->RadioButtonSetPreset->Checked());
    EXPECT_EQ(TFormOrbitonTest::PresetAction(form), cmdSetPreset);
    EXPECT_FALSE(RepeaterOn());
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{});
    // The address buttons and the preset choice work without a link.
    Click(TFormOrbitonTest::ChangeIDButtons(form)[9]);
    EXPECT_EQ(form->EditID->Text(), "10");
    Click(form->RadioButtonClearPreset);
    EXPECT_EQ(TFormOrbitonTest::PresetAction(form), cmdClearPreset);
}

// ---- the command repeater

TEST_F(Sending, AHeldMovementIsResentEvery250msWithRawBlocksInBetween) {
    ASSERT_TRUE(OpenSerial());
    const std::string left = PelcoD(1, 0x00, 0x04, 0x20, 0x00);
    SetRaw(2, Bytes({0x11, 0x22, 0x33}));
    Press(form->SpeedButtonLeft);
    ASSERT_EQ(Hex(FarEnd(7)), Hex(left));
    // Started after the first frame has been read, so that just the resends fall into the measured
    // time.
    const auto start = Clock::now();
    ProcessUntil([&] { return MsSince(start) >= 1100; });
    const std::string resent = pty->Receive(1 << 16, 100);
    // Four ticks of 250 ms in 1.1 s; a loaded machine may lose one.
    EXPECT_GE(resent.size(), 3 * left.size());
    // 1100 / 250 gives 4 full periods; 3 to 5 frames, that is 21 to 35 bytes, are accepted. The
    // remainder test below rules out a frame cut in two.
    EXPECT_LE(resent.size(), 5 * left.size());
    EXPECT_EQ(resent.size() % left.size(), 0u);
    for (std::size_t i = 0; i + left.size() <= resent.size(); i += left.size())
        EXPECT_EQ(Hex(resent.substr(i, left.size())), Hex(left));

    Click(TFormOrbitonTest::CustomCommandButtons(form)[2]);
    EXPECT_EQ(Hex(FarEnd(3)), Hex(Bytes({0x11, 0x22, 0x33})));
    // The raw block leaves the frame to repeat alone.
    EXPECT_EQ(Hex(FarEnd(7, 2000)), Hex(left));
    EXPECT_TRUE(RepeaterOn());
    Release(form->SpeedButtonLeft);
    const std::string rest = FarEndRest();
    ASSERT_GE(rest.size(), 7u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 7)), Hex(Stop));
    // More than two periods of silence: the stop is not repeated and no tick is left over.
    EXPECT_EQ(FarEndRest(600), "");
}

// The cases run in this order on one form, so the result of one is the starting state of the next.
// The raw block follows an arming pan-tilt, so true there means that it did not disarm; the zero
// pan-tilt after it does. Presets and stops disarm, while movement, zoom, iris and command 20 arm.
TEST_F(Sending, WhatArmsAndWhatStopsTheRepeater) {
    ASSERT_TRUE(OpenSerial());
    struct TCase {
        const char* Name;
        std::function<void()> Action;
        bool Armed;
    };
    TButton** presets = TFormOrbitonTest::PresetButtons(form);
    const TCase cases[] = {
        {"movement", [&] { Press(form->SpeedButtonRight); }, true},
        {"preset", [&] { Click(presets[0]); }, false},
        {"pan-tilt", [&] { form->SendPanTiltCommand(1, 10, -5); }, true},
        {"raw block leaves it armed", [&] { Click(TFormOrbitonTest::CustomCommandButtons(form)[0]); }, true},
        {"pan-tilt zero", [&] { form->SendPanTiltCommand(1, 0, 0); }, false},
        {"zoom", [&] { Press(form->SpeedButtonZoomIn); }, true},
        {"stop", [&] { form->SendStandardCommand(1, cmdStop, 0); }, false},
        {"command above 17", [&] { form->SendStandardCommand(1, 20, 9); }, true},
        {"set preset", [&] { form->SendStandardCommand(1, cmdSetPreset, 1); }, false},
        {"iris", [&] { form->SendStandardCommand(1, cmdIrisOpen, 1); }, true},
        {"clear preset", [&] { form->SendStandardCommand(1, cmdClearPreset, 1); }, false},
    };
    SetRaw(0, Bytes({0x42}));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Action();
        EXPECT_EQ(RepeaterOn(), c.Armed);
    }
    FarEndRest();
}

// The second number of the item is the address, 3, and the 9 does not reach the frame. The bytes
// equal a stop for camera 3, FF 03 00 00 00 00 03, but unlike a real stop they are resent, which
// the second read shows.
TEST_F(Sending, ACommandAbove17GoesOutWithZeroCommandBytesAndRepeats) {
    ASSERT_TRUE(OpenSerial());
    // Only the web parameter can give such a number; the queue is drained by the reader.
    TFormOrbitonTest::ClientData(form).Commands.Add(new TPelcoCommandItem{20, 3, 9});
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(3, 0, 0, 0, 0)));
    EXPECT_EQ(Hex(FarEnd(7, 2000)), Hex(PelcoD(3, 0, 0, 0, 0)));
    EXPECT_TRUE(RepeaterOn());
}

TEST_F(Sending, AnArmedRepeaterKeepsItsPeriod) {
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonLeft);
    FarEnd(7);
    // A new movement 200 ms into the period: its first resend comes at the period's end,
    // not a full period after the new command.
    ProcessUntil([&] { return false; }, 200);
    const auto sent = Clock::now();
    form->SendStandardCommand(1, cmdRight, 0x20);
    FarEnd(7);
    const std::string resend = FarEnd(7, 2000);
    const long long after = MsSince(sent);
    EXPECT_EQ(Hex(resend), Hex(PelcoD(1, 0x00, 0x02, 0x20, 0x00)));
    // The period began about 200 ms before the new command, so the resend is due some 50 ms after
    // it. A timer started afresh would need 250 ms and fail the limit.
    EXPECT_LT(after, 200);
}

// The repeater holds finished bytes, not a command to build again, so the change of protocol does
// not reach a movement under way.
TEST_F(Sending, ResendsKeepTheProtocolTheyWereBuiltIn) {
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonLeft);
    const std::string left = PelcoD(1, 0x00, 0x04, 0x20, 0x00);
    ASSERT_EQ(Hex(FarEnd(7)), Hex(left));
    form->ComboBoxProtocol->SetItemIndex(1);
    EXPECT_EQ(Hex(FarEnd(7, 2000)), Hex(left));
    Release(form->SpeedButtonLeft);
    // The next new command uses the new protocol.
    const std::string rest = FarEndRest();
    // An old 7-byte resend may come before the stop, so the last 8 bytes are compared; camera 1
    // has address 0 in Pelco-P.
    ASSERT_GE(rest.size(), 8u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 8)), Hex(PelcoP(0, 0, 0, 0, 0)));
}

// ---- failed sends and the disconnect warning

TEST_F(Sending, AFailedStopLeavesTheRepeaterArmedAndItsResendReportsAgain) {
    // Two sends fail here. The stop fails first, which reports, closes the link and reports that
    // too, but leaves the movement armed. The next tick then tries to resend it, reports once more
    // and disarms. With an empty line before each message this makes six log lines.
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonLeft);
    FarEnd(7);
    pty->CloseFarEnd();
    const std::size_t mark = LogSize();
    Release(form->SpeedButtonLeft);
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    EXPECT_TRUE(RepeaterOn());
    ASSERT_TRUE(ProcessUntil([&] { return !RepeaterOn(); }, 3000));
    Pump(300);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"", "Nie wysłano komendy.", "", "Port niepołączony.",
                                                       "", "Nie wysłano komendy."}));
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
}

// The right button let go outside leaves the movement armed with no button held, so the link can
// be closed by a click on its box.
TEST_F(Sending, ClosingTheLinkWhileArmedReportsAtTheNextTick) {
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonRight, Qt::RightButton);
    QTest::mouseRelease(form->SpeedButtonRight->Widget(), Qt::RightButton, {}, QPoint(-20, -20));
    FarEnd(7);
    Click(form->CheckBoxConnect);
    ASSERT_FALSE(form->CheckBoxConnect->Checked());
    // Set after the click, so what closing the link itself logs is not counted.
    const std::size_t mark = LogSize();
    ASSERT_TRUE(ProcessUntil([&] { return !RepeaterOn(); }, 3000));
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"", "Nie wysłano komendy."}));
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
}

// A raw block reports like a framed command: the failed send first, then the closed link. The
// connection page is enabled again because the link is down.
TEST_F(Sending, AFailedRawCommandReportsAndClosesTheLink) {
    ASSERT_TRUE(OpenSerial());
    SetRaw(1, Bytes({0x01}));
    pty->CloseFarEnd();
    const std::size_t mark = LogSize();
    Click(TFormOrbitonTest::CustomCommandButtons(form)[1]);
    EXPECT_EQ(LogFrom(mark),
              (std::vector<std::string>{"", "Nie wysłano komendy.", "", "Port niepołączony."}));
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    EXPECT_TRUE(form->PageControlPortSettings->Enabled());
}

// Needs no link. The second warning comes at 1500 ms, so red at 2600 ms is past the first one's
// end at 2000 and before the second one's at 3500; a new call starts the two seconds again.
TEST_F(Sending, TheWarningLastsTwoSecondsFromTheLatestOne) {
    const auto first = Clock::now();
    form->ShowDisconnectWarning();
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    ProcessUntil([&] { return MsSince(first) >= 1500; });
    const auto second = Clock::now();
    form->ShowDisconnectWarning();
    // Past the first warning's two seconds, the second keeps it red.
    ProcessUntil([&] { return MsSince(first) >= 2600; });
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    ASSERT_TRUE(ProcessUntil([&] { return form->CheckBoxConnect->Color() == clBtnFace; }, 5000));
    EXPECT_GE(MsSince(second), 1900);
}

} // namespace
