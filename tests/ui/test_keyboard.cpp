// The keyboard in the main window: the Ctrl shortcuts as the far end of the link sees them,
// and the number fields' stepping, character filter and the free preset field. Keys are real
// Qt key events delivered to a widget, so the window's own key dispatch runs.
#include "DrivingSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <vector>

namespace {

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
// Qt reports a keypad key with the code of the same key elsewhere and tells them apart by this
// modifier alone: Key_8 with it is keypad 8, without it the digit above the letters.
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// The text X11 gives a key: printable ASCII keys type themselves, the others nothing.
QString TextOf(int key) {
    // Letter codes stand for capitals, so Key_A would type "A"; a test that wants "a" passes its
    // own text. Named keys such as Home lie far above 0x7F and give a null string.
    return key >= 0x20 && key < 0x7F ? QString(QChar(key)) : QString();
}

// Delivery is synchronous: when this returns, the filters and handlers have run and their effect
// on the form can be checked. The event lives on the stack, which sendEvent allows and postEvent
// would not.
void SendKey(QWidget* widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             bool autoRepeat = false, const QString& text = QString()) {
    // A null text means "as the key would give"; an empty but non-null string is kept, so a caller
    // can send a printable key that carries no text.
    QKeyEvent event(type, key, modifiers, text.isNull() ? TextOf(key) : text, autoRepeat);
    QApplication::sendEvent(widget, &event);
}
// Press and release are apart so that a test can look at the link while the key is still held.
void KeyDown(QWidget* w, int key, Qt::KeyboardModifiers m, bool autoRepeat = false) {
    SendKey(w, QEvent::KeyPress, key, m, autoRepeat);
}
void KeyUp(QWidget* w, int key, Qt::KeyboardModifiers m, bool autoRepeat = false) {
    SendKey(w, QEvent::KeyRelease, key, m, autoRepeat);
}
void Tap(QWidget* w, int key, Qt::KeyboardModifiers m = None, const QString& text = QString()) {
    SendKey(w, QEvent::KeyPress, key, m, false, text);
    SendKey(w, QEvent::KeyRelease, key, m, false, text);
}

// Records the key events that reach a widget itself, after the window's dispatch.
class TKeyRecorder : public QObject {
public:
    // The fields are copied out because the event itself is gone once delivery ends.
    struct TSeen {
        QEvent::Type Type;
        int Key;
        QString Text;
    };
    // Qt runs the filter installed last first, so this one sees a key before the filters already
    // on the widget. An empty Seen therefore means the key was taken before it reached the
    // widget's filters at all. The widget must outlive the recorder, whose destructor uses it
    // again.
    explicit TKeyRecorder(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~TKeyRecorder() override { widget_->removeEventFilter(this); }
    // In order of arrival; a test clears it between steps to count from zero again.
    std::vector<TSeen> Seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt may also send a ShortcutOverride ahead of a press; it is passed over, so a tap that
        // gets through counts as exactly two entries.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            Seen.push_back({event->type(), key->key(), key->text()});
        }
        // False lets the event go on to the widget, so recording changes nothing in what is
        // tested.
        return false;
    }

private:
    QWidget* widget_;
};

// Camera 1 at speed 0x20.
const std::string Stop = PelcoD(1, 0, 0, 0, 0);
// A diagonal joins the bits of its two directions, 0x10 for down and 0x04 for left, and fills both
// speed bytes, pan before tilt. A straight move leaves the speed of the idle axis at 0.
const std::string LeftDown = PelcoD(1, 0x00, 0x14, 0x20, 0x20);
const std::string Down = PelcoD(1, 0x00, 0x10, 0x00, 0x20);
const std::string RightDown = PelcoD(1, 0x00, 0x12, 0x20, 0x20);
const std::string Left = PelcoD(1, 0x00, 0x04, 0x20, 0x00);
const std::string Right = PelcoD(1, 0x00, 0x02, 0x20, 0x00);
const std::string LeftUp = PelcoD(1, 0x00, 0x0C, 0x20, 0x20);
const std::string Up = PelcoD(1, 0x00, 0x08, 0x00, 0x20);
const std::string RightUp = PelcoD(1, 0x00, 0x0A, 0x20, 0x20);
// Zoom, focus and iris carry no speed, so both data bytes are 0 whatever the speed field holds.
const std::string ZoomIn = PelcoD(1, 0x00, 0x20, 0x00, 0x00);
const std::string ZoomOut = PelcoD(1, 0x00, 0x40, 0x00, 0x00);
// Far focus and both iris commands sit in the first command byte, near focus in the second.
const std::string FocusFar = PelcoD(1, 0x01, 0x00, 0x00, 0x00);
const std::string FocusNear = PelcoD(1, 0x00, 0x80, 0x00, 0x00);
const std::string IrisOpen = PelcoD(1, 0x02, 0x00, 0x00, 0x00);
const std::string IrisClose = PelcoD(1, 0x04, 0x00, 0x00, 0x00);

// The preset number travels in the last data byte, where a movement has its tilt speed.
std::string GotoPreset(int n) {
    return PelcoD(1, 0x00, 0x07, 0x00, n);
}
// User command n is given these bytes, so the far end shows which one ran.
std::string UserBytes(int n) {
    // Command 0 gives C0 00 and command 15 gives CF 0F. The pairs differ from one another and from
    // the marker EE 10, and at two bytes they can't pass for a seven-byte camera frame.
    return Bytes({0xC0 + n, n});
}
// User command 16 has no key: clicked after each step, it marks where the step's bytes end.
const std::string Marker = Bytes({0xEE, 0x10});

// X11 names a letter outside Latin-1 by its capital's code point.
constexpr int AOgonek = 0x0104;

// This goes into the trace text and nowhere else: the events carry the key code that the Num Lock
// state has already led to, such as Key_9 or Key_PageUp for the same keypad key.
enum class TNumLock { Any, On, Off };

struct TShortcutCase {
    const char* Name;
    int Key;
    bool OnKeypad;
    TNumLock NumLock;
    Qt::KeyboardModifiers Modifiers;
    // The exact bytes a press must send; empty means that it must send nothing.
    std::string OnDown;
    int StopsOnUp; // with double stop ticked, twice as many
};

std::vector<TShortcutCase> ShortcutCases() {
    using N = TNumLock;
    // The rows with no bytes matter as much as the others: they pin down the keys that must stay
    // free, such as Ctrl with keypad 0 or End, and the shortcut keys pressed without Ctrl.
    std::vector<TShortcutCase> cases = {
        {"keypad 1", Qt::Key_1, true, N::On, Ctrl, LeftDown, 1},
        {"keypad 2", Qt::Key_2, true, N::On, Ctrl, Down, 1},
        {"keypad 3", Qt::Key_3, true, N::On, Ctrl, RightDown, 1},
        {"keypad 4", Qt::Key_4, true, N::On, Ctrl, Left, 1},
        // The stop button has no release of its own, the key has.
        {"keypad 5", Qt::Key_5, true, N::On, Ctrl, Stop, 1},
        {"keypad 6", Qt::Key_6, true, N::On, Ctrl, Right, 1},
        {"keypad 7", Qt::Key_7, true, N::On, Ctrl, LeftUp, 1},
        {"keypad 8", Qt::Key_8, true, N::On, Ctrl, Up, 1},
        {"keypad 9", Qt::Key_9, true, N::On, Ctrl, RightUp, 1},
        {"keypad 0", Qt::Key_0, true, N::On, Ctrl, "", 0},
        {"keypad .", Qt::Key_Period, true, N::On, Ctrl, "", 0},
        {"keypad +", Qt::Key_Plus, true, N::Any, Ctrl, ZoomIn, 1},
        {"keypad -", Qt::Key_Minus, true, N::Any, Ctrl, ZoomOut, 1},
        {"keypad *", Qt::Key_Asterisk, true, N::Any, Ctrl, FocusFar, 1},
        {"keypad /", Qt::Key_Slash, true, N::Any, Ctrl, FocusNear, 1},
        {"Page Up", Qt::Key_PageUp, false, N::Any, Ctrl, IrisOpen, 1},
        {"Page Down", Qt::Key_PageDown, false, N::Any, Ctrl, IrisClose, 1},
        // Without Num Lock the keypad gives the navigation keys.
        {"keypad 9 as Page Up", Qt::Key_PageUp, true, N::Off, Ctrl, IrisOpen, 1},
        {"keypad 3 as Page Down", Qt::Key_PageDown, true, N::Off, Ctrl, IrisClose, 1},
        {"keypad 7 as Home", Qt::Key_Home, true, N::Off, Ctrl, UserBytes(0), 0},
        {"keypad 1 as End", Qt::Key_End, true, N::Off, Ctrl, "", 0},
        {"keypad 2 as Down", Qt::Key_Down, true, N::Off, Ctrl, "", 0},
        {"keypad 4 as Left", Qt::Key_Left, true, N::Off, Ctrl, "", 0},
        {"keypad 5 as Clear", Qt::Key_Clear, true, N::Off, Ctrl, "", 0},
        {"keypad 6 as Right", Qt::Key_Right, true, N::Off, Ctrl, "", 0},
        {"keypad 8 as Up", Qt::Key_Up, true, N::Off, Ctrl, "", 0},
        {"keypad 0 as Insert", Qt::Key_Insert, true, N::Off, Ctrl, "", 0},
        {"keypad . as Delete", Qt::Key_Delete, true, N::Off, Ctrl, "", 0},
        {"Home", Qt::Key_Home, false, N::Any, Ctrl, UserBytes(0), 0},
        {"F13", Qt::Key_F13, false, N::Any, Ctrl, "", 0},
        {"0", Qt::Key_0, false, N::Any, Ctrl, GotoPreset(10), 0},
        // Ctrl counts whatever the other modifiers.
        {"Shift keypad 8", Qt::Key_8, true, N::On, Ctrl | Qt::ShiftModifier, Up, 1},
        {"Alt keypad 8", Qt::Key_8, true, N::On, Ctrl | Qt::AltModifier, Up, 1},
        {"Shift F2", Qt::Key_F2, false, N::Any, Ctrl | Qt::ShiftModifier, UserBytes(1), 0},
        // Without Ctrl nothing happens in the window.
        {"keypad 8", Qt::Key_8, true, N::On, None, "", 0},
        {"keypad 8", Qt::Key_8, true, N::On, Qt::ShiftModifier, "", 0},
        {"keypad 8", Qt::Key_8, true, N::On, Qt::AltModifier, "", 0},
        {"keypad +", Qt::Key_Plus, true, N::Any, None, "", 0},
        {"Page Up", Qt::Key_PageUp, false, N::Any, None, "", 0},
        {"Home", Qt::Key_Home, false, N::Any, None, "", 0},
        {"F1", Qt::Key_F1, false, N::Any, None, "", 0},
        {"3", Qt::Key_3, false, N::Any, None, "", 0},
    };
    // F1 runs command 0, the same as Home, and F12 runs command 11. The sum in the key relies on
    // Qt numbering the function keys in one unbroken run.
    for (int n = 1; n <= 12; ++n) {
        static const char* const names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
        cases.push_back({names[n - 1], Qt::Key_F1 + n - 1, false, N::Any, Ctrl, UserBytes(n - 1), 0});
    }
    // Digits 1 to 9 call the preset of their own number; 0 stands in the table above because it
    // calls preset 10.
    for (int n = 1; n <= 9; ++n) {
        static const char* const names[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        cases.push_back({names[n - 1], Qt::Key_0 + n, false, N::Any, Ctrl, GotoPreset(n), 0});
    }
    return cases;
}

// Several rows share a name and differ in modifiers, so the trace spells these out, as in
// "Ctrl+Shift+keypad 8 (Num Lock on)".
std::string Describe(const TShortcutCase& c) {
    std::string text;
    if (c.Modifiers & Qt::ControlModifier)
        text += "Ctrl+";
    if (c.Modifiers & Qt::ShiftModifier)
        text += "Shift+";
    if (c.Modifiers & Qt::AltModifier)
        text += "Alt+";
    text += c.Name;
    if (c.NumLock != TNumLock::Any)
        text += c.NumLock == TNumLock::On ? " (Num Lock on)" : " (Num Lock off)";
    return text;
}

class Keyboard : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        form->EditID->SetText("1");
        // Decimal 32 is the 0x20 in the speed bytes of the expected frames; change one and the
        // other must follow.
        form->EditSpeed->SetText("32");
        for (int n = 0; n < 16; ++n)
            SetRaw(n, UserBytes(n));
        SetRaw(16, Marker);
    }

    // Writes straight into the form's command table, past the editing controls. The index must be
    // one of the table's and the bytes must fit the entry; Size limits what is sent, so older
    // bytes behind it don't matter.
    void SetRaw(int index, const std::string& bytes) {
        TCustomCommand& command = TFormOrbitonTest::CustomCommands(form)[index];
        command.Type = ctUserCommand;
        command.Size = static_cast<std::uint8_t>(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            command.Bytes[i] = static_cast<std::uint8_t>(bytes[i]);
    }

    // What reached the far end since the last mark: exactly the bytes before a new one.
    std::string UntilMark(std::size_t expected) {
        // The click comes after the step, so whatever the step sent lies ahead of the marker. This
        // also proves that a step sent nothing without waiting for a timeout: the marker then
        // arrives alone.
        Click(TFormOrbitonTest::CustomCommandButtons(form)[16]);
        // The marker is part of the result, so callers compare with it appended. For a frame of 7
        // bytes, 9 are asked for; if the step sent an extra frame, the last two would not be EE 10
        // and the comparison fails.
        return FarEnd(expected + Marker.size());
    }

    // The widget that has the keys in the shortcut table: a control on the driver page that
    // gives none of these keys a meaning of its own.
    QWidget* KeyWidget() const {
        QWidget* widget = form->CheckBoxConnect->Widget();
        // Focus is set anew for each case, in case a click in between has moved it.
        widget->setFocus();
        return widget;
    }

    // The keypad flag is kept out of the table's modifiers so that Describe has only Ctrl, Shift
    // and Alt to name.
    static Qt::KeyboardModifiers ModifiersOf(const TShortcutCase& c) {
        return c.Modifiers | (c.OnKeypad ? Keypad : None);
    }

    // Shows every page that holds the control.
    void Reveal(TControl* control) {
        // Walks from the control up through its parents and puts each page found at the front,
        // which leaves the outermost first. The tabs must be clicked in that order, since an inner
        // tab can't be reached while its own page is hidden. A control on no page causes no click.
        std::vector<TTabSheet*> pages;
        for (TControl* c = control; c != nullptr; c = c->Parent())
            if (auto* page = dynamic_cast<TTabSheet*>(c))
                pages.insert(pages.begin(), page);
        for (TTabSheet* page : pages)
            ClickTab(page->PageControl(), page);
    }
};

TEST_F(Keyboard, EachShortcutSendsOnKeyDownAndStopsOnKeyUp) {
    ASSERT_TRUE(OpenSerial());
    for (bool doubleStop : {false, true}) {
        form->CheckBoxDoubleStopCmd->SetChecked(doubleStop);
        for (const TShortcutCase& c : ShortcutCases()) {
            SCOPED_TRACE(Describe(c) + (doubleStop ? " with double stop" : ""));
            QWidget* widget = KeyWidget();
            KeyDown(widget, c.Key, ModifiersOf(c));
            EXPECT_EQ(Hex(UntilMark(c.OnDown.size())), Hex(c.OnDown + Marker));
            KeyUp(widget, c.Key, ModifiersOf(c));
            std::string stops;
            // Double stop affects the release alone: Ctrl with keypad 5 sends one stop on the
            // press in both rounds, then one or two on the release. A case with 0 stays at 0.
            for (int i = 0; i < c.StopsOnUp * (doubleStop ? 2 : 1); ++i)
                stops += Stop;
            EXPECT_EQ(Hex(UntilMark(stops.size())), Hex(stops + Marker));
            EXPECT_FALSE(form->TimerCommandRepeater->Enabled());
        }
    }
    // Catches a frame that came late, after the last marker.
    EXPECT_EQ(Hex(FarEndRest()), "");
}

TEST_F(Keyboard, WithTheLinkClosedNoShortcutDoesAnything) {
    // The leading zeros would show a rewrite of the field that a plain 7 would hide.
    form->EditID->SetText("007");
    // A preset that is really set switches the choice back to calling, so Set still being chosen
    // at the end shows that no digit got through.
    Click(form->RadioButtonSetPreset);
    const std::size_t mark = LogSize();
    for (const TShortcutCase& c : ShortcutCases()) {
        SCOPED_TRACE(Describe(c));
        QWidget* widget = KeyWidget();
        KeyDown(widget, c.Key, ModifiersOf(c));
        KeyUp(widget, c.Key, ModifiersOf(c));
    }
    Pump();
    // Not even the address field is read.
    EXPECT_EQ(form->EditID->Text(), "007");
    EXPECT_TRUE(form->RadioButtonSetPreset->Checked());
    // A send that was tried and failed would leave lines in the log, so an unchanged log means
    // that none was tried.
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{});
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(Hex(FarEndRest()), "");
}

TEST_F(Keyboard, AHeldKeyResendsOnEachRepeatAndStopsOnlyOnTheFinalRelease) {
    ASSERT_TRUE(OpenSerial());
    QWidget* widget = KeyWidget();
    KeyDown(widget, Qt::Key_8, Ctrl | Keypad);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(Up));
    // Qt repeats a held key as release and press pairs, both marked as repeats.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Had this repeated release been taken for a real one, its stop would arrive first and the
        // read below would find it in place of the movement.
        KeyUp(widget, Qt::Key_8, Ctrl | Keypad, true);
        KeyDown(widget, Qt::Key_8, Ctrl | Keypad, true);
        EXPECT_EQ(Hex(FarEnd(7)), Hex(Up));
    }
    KeyUp(widget, Qt::Key_8, Ctrl | Keypad);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(Stop));
    EXPECT_EQ(Hex(FarEndRest()), "");
}

TEST_F(Keyboard, CtrlReleasedFirstLeavesTheCameraMoving) {
    ASSERT_TRUE(OpenSerial());
    QWidget* widget = KeyWidget();
    // The Ctrl key is sent as an event of its own here, so that it can be released before the 8.
    KeyDown(widget, Qt::Key_Control, Ctrl);
    KeyDown(widget, Qt::Key_8, Ctrl | Keypad);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(Up));
    KeyUp(widget, Qt::Key_Control, None);
    // By now the event has lost its Ctrl modifier, so it no longer matches the shortcut and its
    // stop is not sent.
    KeyUp(widget, Qt::Key_8, Keypad);
    // No stop: the repeater goes on sending the movement.
    EXPECT_EQ(Hex(FarEnd(7, 2000)), Hex(Up));
    EXPECT_TRUE(form->TimerCommandRepeater->Enabled());
    // The press sends one stop and the release another, which makes the two frames looked for at
    // the end.
    Tap(widget, Qt::Key_5, Ctrl | Keypad);
    EXPECT_FALSE(form->TimerCommandRepeater->Enabled());
    const std::string rest = FarEndRest();
    // How many repeats came before the stops depends on timing, so just the last 14 bytes are
    // compared. This check must come first: with fewer bytes the unsigned subtraction would wrap
    // and substr would throw.
    ASSERT_GE(rest.size(), 14u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 14)), Hex(Stop + Stop));
}

TEST_F(Keyboard, CtrlDigitSetsAPresetOnceWhenSetIsChosen) {
    ASSERT_TRUE(OpenSerial());
    Click(form->RadioButtonSetPreset);
    Tap(KeyWidget(), Qt::Key_3, Ctrl);
    // Command 0x03 stores a preset, while the 0x07 of GotoPreset calls it.
    EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0x00, 0x03, 0x00, 3)));
    // Setting lasts for one use: the button and the form's own action must both be back at
    // calling, or the second tap would overwrite the preset again.
    EXPECT_TRUE(form->RadioButtonGotoPreset->Checked());
    EXPECT_EQ(TFormOrbitonTest::PresetAction(form), cmdGotoPreset);
    Tap(KeyWidget(), Qt::Key_3, Ctrl);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(GotoPreset(3)));
}

TEST_F(Keyboard, TheFocusedFieldStillGetsTheShortcutKey) {
    ASSERT_TRUE(OpenSerial());
    form->EditID->SetText("1");
    QWidget* line = form->EditID->Widget();
    line->setFocus();
    TKeyRecorder recorder(line);
    // The window sends, and the field gets the key without its text: it types nothing.
    KeyDown(line, Qt::Key_8, Ctrl | Keypad);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(Up));
    KeyUp(line, Qt::Key_8, Ctrl | Keypad);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(Stop));
    EXPECT_EQ(form->EditID->Text(), "1");
    ASSERT_EQ(recorder.Seen.size(), 2u);
    EXPECT_EQ(recorder.Seen[0].Type, QEvent::KeyPress);
    EXPECT_EQ(recorder.Seen[0].Key, Qt::Key_8);
    // QString compares null and empty as equal, so either form of "no text" passes.
    EXPECT_EQ(recorder.Seen[0].Text, QString());
    EXPECT_EQ(recorder.Seen[1].Type, QEvent::KeyRelease);

    // Ctrl+Home runs user command 0 and goes on to the line edit as it came.
    recorder.Seen.clear();
    Tap(line, Qt::Key_Home, Ctrl);
    EXPECT_EQ(Hex(FarEnd(2)), Hex(UserBytes(0)));
    ASSERT_EQ(recorder.Seen.size(), 2u);
    EXPECT_EQ(recorder.Seen[0].Type, QEvent::KeyPress);
    EXPECT_EQ(recorder.Seen[0].Key, Qt::Key_Home);

    // Without Num Lock, Ctrl+keypad 8 is Up: no shortcut, but the field steps.
    Tap(line, Qt::Key_Up, Ctrl | Keypad);
    EXPECT_EQ(form->EditID->Text(), "2");
    EXPECT_EQ(Hex(FarEndRest()), "");
}

// ---- the number fields

struct TStepCase {
    const char* Field;
    // A pointer to member, because the table is built before any form exists; each test applies it
    // to its own form.
    TEdit* TFormOrbiton::*Edit;
    // Set from code and not typed, so it may be empty, not a number or beyond the limits.
    const char* Before;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* After;
};

// Text that is no number counts as 0 before the step: "abc" goes up to 1. The result is then held
// within the field's limits, so 300 down is 299 and ends at 255, and an empty port down ends at 0.
// Speed runs from 1 to 63, ports up to 65535. Shift or Ctrl doesn't stop the step.
const TStepCase StepCases[] = {
    {"EditID", &TFormOrbiton::EditID, "", Qt::Key_Down, None, "0"},
    {"EditID", &TFormOrbiton::EditID, "7", Qt::Key_Up, None, "8"},
    {"EditID", &TFormOrbiton::EditID, "255", Qt::Key_Up, None, "255"},
    {"EditID", &TFormOrbiton::EditID, "300", Qt::Key_Down, None, "255"},
    {"EditID", &TFormOrbiton::EditID, "abc", Qt::Key_Up, None, "1"},
    {"EditSpeed", &TFormOrbiton::EditSpeed, "255", Qt::Key_Up, None, "63"},
    {"EditSpeed", &TFormOrbiton::EditSpeed, "1", Qt::Key_Down, None, "1"},
    {"EditSpeed", &TFormOrbiton::EditSpeed, "", Qt::Key_Up, None, "1"},
    {"EditSpeed", &TFormOrbiton::EditSpeed, "10", Qt::Key_Down, Qt::ShiftModifier, "9"},
    {"EditSpeed", &TFormOrbiton::EditSpeed, "63", Qt::Key_Up, Ctrl, "63"},
    {"EditCustomPresetN", &TFormOrbiton::EditCustomPresetN, "16", Qt::Key_Up, None, "17"},
    {"EditCustomPresetN", &TFormOrbiton::EditCustomPresetN, "255", Qt::Key_Up, None, "255"},
    {"EditCustomPresetN", &TFormOrbiton::EditCustomPresetN, "0", Qt::Key_Down, None, "0"},
    {"EditRemotePort", &TFormOrbiton::EditRemotePort, "65535", Qt::Key_Up, None, "65535"},
    {"EditRemotePort", &TFormOrbiton::EditRemotePort, "0", Qt::Key_Down, None, "0"},
    {"EditRemotePort", &TFormOrbiton::EditRemotePort, "80", Qt::Key_Up, Keypad, "81"},
    // From code a field may hold more than it could take typed, the largest int among them.
    {"EditRemotePort", &TFormOrbiton::EditRemotePort, "2147483647", Qt::Key_Up, None, "65535"},
    {"EditLocalPort", &TFormOrbiton::EditLocalPort, "65535", Qt::Key_Up, None, "65535"},
    {"EditLocalPort", &TFormOrbiton::EditLocalPort, "", Qt::Key_Down, None, "0"},
    {"EditLocalPort", &TFormOrbiton::EditLocalPort, "8080", Qt::Key_Down, None, "8079"},
};

TEST_F(Keyboard, UpAndDownStepEachFieldWithinItsLimits) {
    for (const TStepCase& c : StepCases) {
        SCOPED_TRACE(std::string(c.Field) + " \"" + c.Before + "\" " + (c.Key == Qt::Key_Up ? "Up" : "Down"));
        TEdit* edit = form->*c.Edit;
        // A widget on a hidden page can't take the focus.
        Reveal(edit);
        auto* line = static_cast<QLineEdit*>(edit->Widget());
        line->setFocus();
        edit->SetText(c.Before);
        // Created after the field is prepared, so just the tapped key can land in it.
        TKeyRecorder recorder(line);
        Tap(line, c.Key, c.Modifiers);
        EXPECT_EQ(edit->Text(), c.After);
        // The key is taken away from the line edit, so its caret stays where the text put it.
        EXPECT_TRUE(recorder.Seen.empty());
        EXPECT_EQ(line->cursorPosition(), static_cast<int>(std::string(c.After).size()));
        if (edit == form->EditCustomPresetN) {
            EXPECT_EQ(form->ButtonCustomPresetN->Caption(), c.After);
            // The tag holds the preset as a number and must move with the caption. The fallback of
            // -1 is outside the range of presets, so a bad table entry can't match by chance.
            EXPECT_EQ(form->ButtonCustomPresetN->Tag(), StrToIntDef(c.After, -1));
        }
    }
}

TEST_F(Keyboard, NumberFieldsTakeOnlyDigitsAndBackspace) {
    // Digits on purpose: the filter for letters would not keep them out, so a paste that got
    // through would show. A copy or cut would replace them on the clipboard.
    QApplication::clipboard()->setText("77");
    for (TEdit* edit : {form->EditID, form->EditSpeed, form->EditCustomPresetN, form->EditRemotePort,
                        form->EditLocalPort}) {
        SCOPED_TRACE(edit->Name());
        Reveal(edit);
        auto* line = static_cast<QLineEdit*>(edit->Widget());
        line->setFocus();
        edit->SetText("");
        // Of the keys that follow, the digits build "123", Backspace leaves "12" and the keypad 4
        // makes "124". The speed field accepts this too: its limit of 63 applies to stepping, not
        // to typing.
        Tap(line, Qt::Key_1, None);
        Tap(line, Qt::Key_A, None, "a");
        Tap(line, Qt::Key_Z, Qt::ShiftModifier, "Z");
        Tap(line, Qt::Key_Space, None);
        Tap(line, Qt::Key_Minus, None);
        Tap(line, Qt::Key_Plus, Keypad);
        Tap(line, Qt::Key_Period, None);
        Tap(line, AOgonek, None, QString::fromUtf8("ą"));
        // Return, Escape and Backspace bring control characters as their text, which TextOf
        // doesn't supply.
        Tap(line, Qt::Key_Return, None, "\r");
        Tap(line, Qt::Key_Escape, None, "\x1b");
        Tap(line, Qt::Key_2, None);
        Tap(line, Qt::Key_3, None);
        Tap(line, Qt::Key_Backspace, None, "\b");
        Tap(line, Qt::Key_4, Keypad);
        EXPECT_EQ(edit->Text(), "124");

        // Ctrl+C, Ctrl+X and Ctrl+V neither copy, cut nor paste.
        line->selectAll();
        // With Ctrl held a letter's text is its control character: C is the third letter and gives
        // 0x03.
        Tap(line, Qt::Key_C, Ctrl, "\x03");
        Tap(line, Qt::Key_X, Ctrl, "\x18");
        EXPECT_EQ(edit->Text(), "124");
        EXPECT_EQ(QApplication::clipboard()->text(), "77");
        // Emptied through the line edit, so that anything pasted would be all there is to see.
        line->setText("");
        Tap(line, Qt::Key_V, Ctrl, "\x16");
        EXPECT_EQ(edit->Text(), "");
    }
}

TEST_F(Keyboard, TheSpeedListTakesOnlyDigits) {
    Reveal(form->ComboBoxSpeed);
    QComboBox* combo = form->ComboBoxSpeed->Combo();
    combo->setFocus();
    form->ComboBoxSpeed->SetItemIndex(0);
    // The position to compare with after the refused keys; a search by letter would have moved it.
    const int first = combo->currentIndex();
    // A blank would open the list, letters and the rest would search it.
    Tap(combo, Qt::Key_Space, None);
    Tap(combo, Qt::Key_A, None, "a");
    Tap(combo, Qt::Key_Minus, None);
    Tap(combo, AOgonek, None, QString::fromUtf8("ą"));
    Tap(combo, Qt::Key_Return, None, "\r");
    Tap(combo, Qt::Key_Escape, None, "\x1b");
    Pump();
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(combo->currentIndex(), first);
    // A digit passes: the list goes to the first rate that starts with it.
    Tap(combo, Qt::Key_9, None);
    EXPECT_EQ(form->ComboBoxSpeed->Text(), "9600");
}

TEST_F(Keyboard, TheFreePresetFieldKeepsItsButtonInStep) {
    ASSERT_TRUE(OpenSerial());
    ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
    TEdit* edit = form->EditCustomPresetN;
    TButton* button = form->ButtonCustomPresetN;
    auto* line = static_cast<QLineEdit*>(edit->Widget());
    line->setFocus();
    line->selectAll();
    // The first 9 replaces the selected text, the second makes 99, and the third would make 999,
    // which is cut to 255 while typing.
    QTest::keyClicks(line, "999");
    EXPECT_EQ(edit->Text(), "255");
    EXPECT_EQ(button->Caption(), "255");

    // Emptied, the field stays empty and the button takes preset 1.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(button->Caption(), "1");
    Click(button);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(GotoPreset(1)));

    // Zero is a preset of its own and must not be treated like the empty field, which stands for
    // 1.
    QTest::keyClicks(line, "0");
    EXPECT_EQ(button->Caption(), "0");
    Click(button);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(GotoPreset(0)));

    // From code.
    struct TCase {
        const char* Set;
        const char* Field;
        const char* Button;
    };
    // Numbers outside 0 to 255 are rewritten in the field as well. "007" is within range, so its
    // text stays and the button shows 7; "abc" stays too, and the button falls back to 1.
    for (const TCase& c : {TCase{"-5", "0", "0"}, TCase{"256", "255", "255"}, TCase{"007", "007", "7"},
                           TCase{"abc", "abc", "1"}}) {
        SCOPED_TRACE(c.Set);
        edit->SetText(c.Set);
        EXPECT_EQ(edit->Text(), c.Field);
        EXPECT_EQ(button->Caption(), c.Button);
        EXPECT_EQ(button->Tag(), StrToIntDef(c.Button, -1));
    }
    // Changing the field, typed or from code, moves the button but sends nothing; the two clicks
    // above account for all that was sent.
    EXPECT_EQ(Hex(FarEndRest()), "");
}

} // namespace
