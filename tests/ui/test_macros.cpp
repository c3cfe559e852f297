// The macro page: recording what the window sends, playing it back with its timing, and the
// macro files, through the page's controls and Qt's own file prompts, over a pseudo-terminal.
#include "DrivingSupport.h"
#include "FileSupport.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the measured gaps stay valid.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The ending also follows the last line, as in a saved macro file; no lines give an empty text.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// A line as the recorder writes it: the delay without leading zeros, then " XX" per byte.
struct TRecorded {
    unsigned Delay = 0;
    std::string Bytes; // as Hex() shows them
};

// "250 FF 01" gives the delay 250 and the bytes "FF 01": the second group of the match begins with
// a blank, which substr(1) drops. A delay such as "007" does not match.
TRecorded ParseRecorded(const std::string& line) {
    static const std::regex format("(0|[1-9][0-9]*)((?: [0-9A-F]{2})+)");
    std::smatch match;
    if (!std::regex_match(line, match, format)) {
        // The failure is recorded and an empty line returned, so the caller's checks go on and the
        // test does not stop here.
        ADD_FAILURE() << "not the recorder's format: \"" << line << "\"";
        return {};
    }
    return {static_cast<unsigned>(std::stoul(match[1].str())), match[2].str().substr(1)};
}

// The enabled state of the page's controls; Progress stands for the progress label and bar
// and the two playback timers, which go together.
struct TMacroControls {
    // The constants below fill these by position, so a change of order here must be made in each
    // of them too.
    bool Record, Play, Loop, Load, Save, Progress;
};
const TMacroControls IdleAtStart{true, false, true, true, false, false};
// Differs from the state at start only in the loop box: once a recording or a file has turned out
// empty, looping is disabled as well.
const TMacroControls IdleEmpty{true, false, false, true, false, false};
// Only the record box stays enabled, as it is what ends the recording.
const TMacroControls Recording{true, false, false, false, false, false};
const TMacroControls IdleHeld{true, true, true, true, true, false};
// Play stays enabled to stop the playback, and loop because it may be switched in the middle of a
// pass.
const TMacroControls Playing{false, true, true, false, false, true};

// The file prompt's own controls, as the operator uses them.
QLineEdit* NameField(QFileDialog* dialog) {
    // The object name comes from Qt's own dialog, as does "buttonBox" below. A native system
    // prompt has no such children, and the result would be null.
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}
QPushButton* PromptButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return box == nullptr ? nullptr : box->button(which);
}
void TypeName(QFileDialog* dialog, const std::string& name) {
    QLineEdit* field = NameField(dialog);
    // A failed ASSERT leaves only this helper, not the test, so the steps after the call still
    // run.
    ASSERT_NE(field, nullptr);
    // A save prompt may come with a name already filled in, and the typed keys would be added to
    // it.
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(name));
    // The name field's completion list would take the next click for itself.
    if (QCompleter* completer = field->completer(); completer != nullptr && completer->popup()->isVisible())
        completer->popup()->hide();
}
void PressAccept(QFileDialog* dialog) {
    // The accept button is a different standard button in each mode, so the prompt's mode decides
    // which one to look for.
    QPushButton* button =
        PromptButton(dialog, dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                             : QDialogButtonBox::Open);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}
void PressCancel(QFileDialog* dialog) {
    QPushButton* button = PromptButton(dialog, QDialogButtonBox::Cancel);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs action on the next file prompt; anything else that shows is closed as a failure.
void WhenFilePrompt(std::function<void(QFileDialog*)> action) {
    // The action is copied into the handler because it runs later, when a click opens the prompt.
    // What it captures by reference must live until that click returns.
    WhenModalShown([action](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "a modal window that is no file prompt: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        // Laid out and on screen before its buttons are clicked.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Pending layout and paint events are handled first, so that the clicks land on the
        // buttons at their final places.
        QApplication::processEvents();
        action(dialog);
        // A prompt that the action left open (a failed step) is not left waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
}

class Macros : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        // Camera 1 and speed 32, which is 0x20, are the values inside the Left frame below; the
        // two must change together.
        form->EditID->SetText("1");
        form->EditSpeed->SetText("32");
        ShowMacroPage();
    }
    void TearDown() override {
        // A test's handler may capture its locals, and Application outlives the test, so the
        // handler is removed before the window is taken down.
        Application->OnException = nullptr;
        DrivingWindow::TearDown();
    }

    void ShowMacroPage() { ClickTab(form->PageControlBottom, form->TabSheetMacros); }
    bool OpenLink() {
        // The macro page is brought back whether or not the link opened, so that its controls can
        // be clicked next.
        const bool open = OpenSerial();
        ShowMacroPage();
        return open;
    }
    // A box of the settings page, ticked or unticked by a click there.
    void Tick(TCheckBox* box, bool checked) {
        ClickTab(form->PageControlBottom, form->TabSheetSettings);
        // A click toggles the box, so it is made only when the state differs.
        if (box->Checked() != checked)
            Click(box);
        ShowMacroPage();
        ASSERT_EQ(box->Checked(), checked);
    }
    void SetLoop(bool on) {
        // The loop box is on the macro page itself, so unlike Tick() this changes no page.
        if (form->CheckBoxMacroLoop->Checked() != on)
            Click(form->CheckBoxMacroLoop);
        ASSERT_EQ(form->CheckBoxMacroLoop->Checked(), on);
    }
    bool PlayTicked() const { return form->CheckBoxMacroPlay->Checked(); }
    bool WaitForPlayEnd(int timeoutMs = 3000) {
        // True once the play box has unticked itself, false if it is still ticked at the timeout.
        // Events run meanwhile, which the playing timer needs.
        return ProcessUntil([&] { return !PlayTicked(); }, timeoutMs);
    }

    std::vector<std::string> Lines() const {
        // Copied into a vector so that a test can compare the whole macro at once and have the
        // lines printed on a mismatch.
        std::vector<std::string> lines;
        TStringList* list = TFormOrbitonTest::MacroList(form);
        for (int i = 0; i < list->Count(); ++i)
            lines.push_back(list->Get(i));
        return lines;
    }

    void ExpectControls(const TMacroControls& expected) const {
        EXPECT_EQ(form->CheckBoxMacroRecord->Enabled(), expected.Record) << "record";
        EXPECT_EQ(form->CheckBoxMacroPlay->Enabled(), expected.Play) << "play";
        EXPECT_EQ(form->CheckBoxMacroLoop->Enabled(), expected.Loop) << "loop";
        EXPECT_EQ(form->ButtonMacroLoad->Enabled(), expected.Load) << "load";
        EXPECT_EQ(form->ButtonMacroSave->Enabled(), expected.Save) << "save";
        EXPECT_EQ(form->LabelMacroPosLabel->Enabled(), expected.Progress) << "progress label";
        EXPECT_EQ(form->ProgressBarMacroPos->Enabled(), expected.Progress) << "progress bar";
        EXPECT_EQ(form->TimerMacroPlaying->Enabled(), expected.Progress) << "playing timer";
        EXPECT_EQ(form->TimerMacroPlayingTime->Enabled(), expected.Progress) << "progress timer";
    }

    // Answers the open prompt with path and lets the window read it.
    void Load(const std::string& path) {
        bool prompted = false;
        // The handler is set before the click, since Click() does not return until the prompt has
        // closed. The flag catches a click that opened no prompt.
        WhenFilePrompt([&](QFileDialog* dialog) {
            prompted = true;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            TypeName(dialog, path);
            PressAccept(dialog);
        });
        Click(form->ButtonMacroLoad);
        EXPECT_TRUE(prompted);
    }
    // Calls without a name share m.macro, so each one writes over the file of the call before.
    std::string WriteMacro(const std::string& bytes, const std::string& name = "m.macro") {
        const std::string path = dir.File(name);
        WriteBytes(path, bytes);
        return path;
    }
    void LoadLines(const std::vector<std::string>& lines) {
        Load(WriteMacro(Join(lines, "\r\n")));
        // Reading must leave each line as it was written, even one that is no proper command,
        // since tests of odd lines rely on it.
        ASSERT_EQ(Lines(), lines);
    }
    void Save(const std::string& typed) {
        bool prompted = false;
        WhenFilePrompt([&](QFileDialog* dialog) {
            prompted = true;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            TypeName(dialog, typed);
            PressAccept(dialog);
        });
        Click(form->ButtonMacroSave);
        EXPECT_TRUE(prompted);
    }

    // Records a left movement held for holdMs, waitMs after recording begins; the far end
    // is drained. Returns when the press came, as measured here.
    struct THeld {
        long long PressedFrom, PressedTo; // ms from the click on record, before and after the press
    };
    // The press is bracketed by two time readings, as the exact moment at which the window handles
    // it cannot be seen from here. The waits run the event loop, so the repeater goes on sending
    // while the button is held.
    THeld RecordHeldLeft(int waitMs, int holdMs) {
        Click(form->CheckBoxMacroRecord);
        const auto start = Clock::now();
        ProcessUntil([&] { return MsSince(start) >= waitMs; }, waitMs + 1000);
        THeld held{MsSince(start), 0};
        Press(form->SpeedButtonLeft);
        held.PressedTo = MsSince(start);
        const auto pressed = Clock::now();
        ProcessUntil([&] { return MsSince(pressed) >= holdMs; }, holdMs + 1000);
        Release(form->SpeedButtonLeft);
        Click(form->CheckBoxMacroRecord);
        // The frames sent live during the recording are taken off the line, so that a playback
        // afterwards is read from its first byte.
        FarEndRest();
        return held;
    }
    // Checks a recording of RecordHeldLeft with double stop on.
    std::vector<TRecorded> ExpectHeldLeft(const THeld& held) {
        std::vector<TRecorded> recorded;
        for (const std::string& line : Lines())
            recorded.push_back(ParseRecorded(line));
        // The shortest hold used is 600 ms: the press, resends at about 250 and 500 ms, and two
        // stops make five lines.
        EXPECT_GE(recorded.size(), 5u);
        if (recorded.size() < 5)
            return recorded;
        const std::size_t stops = recorded.size() - 2;
        // The first delay runs from the start of recording.
        EXPECT_GE(recorded[0].Delay, held.PressedFrom - 20);
        EXPECT_LE(recorded[0].Delay, held.PressedTo + 20);
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(recorded[i].Bytes, i < stops ? Hex(Left) : Hex(Stop));
            // Each resend of the repeater is a line of its own, about 250 ms after the one
            // before: the timer keeps its phase, so a late tick shortens the next gap.
            if (i > 0 && i < stops) {
                EXPECT_GE(recorded[i].Delay, 100u);
                EXPECT_LE(recorded[i].Delay, 400u);
            }
        }
        if (stops > 2) {
            unsigned long long resends = 0;
            for (std::size_t i = 1; i < stops; ++i)
                resends += recorded[i].Delay;
            // A late tick lengthens one gap and shortens the next, so the mean can be held to
            // tighter limits than a single gap. The first line is left out, as its delay is the
            // wait before the press.
            const unsigned long long mean = resends / (stops - 1);
            EXPECT_GE(mean, 235u);
            EXPECT_LE(mean, 350u);
        }
        // The release falls anywhere between two resends, so the first stop may follow up to a
        // whole interval later; the second comes straight after it.
        EXPECT_LE(recorded[stops].Delay, 400u);
        EXPECT_LE(recorded[stops + 1].Delay, 100u);
        unsigned long long sum = 0;
        for (const TRecorded& line : recorded)
            sum += line.Delay;
        // Below a minute the minutes are 00, so the text built next is right. The seconds are cut,
        // not rounded: a sum of 1999 ms shows as 00:01.
        EXPECT_LT(sum, 60000u);
        char text[8];
        std::snprintf(text, sizeof text, "00:%02u", static_cast<unsigned>(sum / 1000));
        EXPECT_EQ(form->LabelMacroLengthTime->Caption(), text);
        EXPECT_EQ(form->LabelMacroLength->Caption(), std::to_string(recorded.size()));
        return recorded;
    }

    TTempDir dir;
    const std::string Left = PelcoD(1, 0x00, 0x04, 0x20, 0x00);
    const std::string Stop = PelcoD(1, 0, 0, 0, 0);
};

// ---- recording and playing

TEST_F(Macros, AHeldMovementIsRecordedLineByLineAndPlayedBackWithItsSpacing) {
    ASSERT_TRUE(OpenLink());
    Tick(form->CheckBoxDoubleStopCmd, true);
    // With the loop off the playback ends by itself, which the checks after the last line depend
    // on.
    SetLoop(false);
    const THeld held = RecordHeldLeft(300, 1000);
    const std::vector<TRecorded> recorded = ExpectHeldLeft(held);
    ExpectControls(IdleHeld);
    ASSERT_GE(recorded.size(), 5u);

    Click(form->CheckBoxMacroPlay);
    auto last = Clock::now();
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        // Waits for a whole 7-byte frame, so the gap runs to the moment the frame is complete.
        const std::string got = FarEnd(7, 3000);
        const long long gap = MsSince(last);
        // Each gap is measured from the arrival of the frame before, so a late line does not add
        // its error to all the later ones.
        last = Clock::now();
        EXPECT_EQ(Hex(got), recorded[i].Bytes);
        // Each line goes out its delay after the one before; a delay of 0 plays as 1 ms.
        const long long delay = std::max<long long>(recorded[i].Delay, 1);
        // A line can seem early when the one before it arrived late, hence the slack below the
        // delay as well as above it.
        EXPECT_GE(gap, delay - 30);
        EXPECT_LE(gap, delay + 100);
    }
    EXPECT_TRUE(WaitForPlayEnd());
    // Nothing may follow the last line: no second pass, and no further stop frames from the end of
    // the playback.
    EXPECT_EQ(Hex(FarEndRest(300)), "");
    ExpectControls(IdleHeld);
    EXPECT_EQ(form->ProgressBarMacroPos->Position(), 0);
}

TEST_F(Macros, DelaysAreRightAcrossTheWrapOfTheTickCount) {
    ASSERT_TRUE(OpenLink());
    Tick(form->CheckBoxDoubleStopCmd, true);
    // Puts the count about 150 ms before its wrap at 2^32, so the 300 ms wait for the press
    // crosses it.
    TTickShift shift(150);
    ASSERT_GT(GetTickCount(), 0xFFFF0000u);
    // The count wraps between the start of recording and the first block.
    const THeld held = RecordHeldLeft(300, 600);
    EXPECT_LT(GetTickCount(), 100000u);
    ExpectHeldLeft(held);
}

// ---- reading a line

struct TLineCase {
    const char* Name;
    std::string Line;
    int Delay;        // GetMacroLineDelay
    std::string Sent; // at the far end
};

// What follows the first blank is cut every three characters, wherever its blanks are: "1 2 3"
// gives "1 2", which is no number and sends 0, and " 3", which sends 3. "123" has no blank, so it
// is one group, and its low byte 0x23 goes out. The literal with \x1F is split in two because a B
// right after it would be read as part of the escape.
const TLineCase LineCases[] = {
    {"the recorder's line", "1500 FF 01 00 00 00 00 01", 1500, PelcoD(1, 0, 0, 0, 0)},
    {"delay 0 is 1", "0 FF 01 00 00 00 00 01", 1, PelcoD(1, 0, 0, 0, 0)},
    {"empty line sends nothing", "", 1, ""},
    {"no blank: the whole line is bytes", "123", 1, Bytes({0x23})},
    {"groups cut by position", "500 1 2 3", 500, Bytes({0x00, 0x03})},
    {"leading blank", " FF", 1, Bytes({0xFF})},
    {"$ hexadecimal delay", "$10 AB", 16, Bytes({0xAB})},
    {"0x hexadecimal delay", "0x20 AB", 32, Bytes({0xAB})},
    {"text delay", "abc 01", 1, Bytes({0x01})},
    {"delay out of range", "99999999999 01", 1, Bytes({0x01})},
    {"negative delay", "-5 01", -5, Bytes({0x01})},
    {"lower-case hex", "20 ff 0a", 20, Bytes({0xFF, 0x0A})},
    {"three digits keep the low byte", "20 ABC", 20, Bytes({0xBC})},
    {"tabs and control characters trimmed", std::string("20 \tA\x01\x1F") + "B ", 20, Bytes({0x0A, 0x0B})},
    {"other text sends 0", "20 zz 01 0x", 20, Bytes({0x00, 0x01, 0x00})},
    {"short last group", "20 FF 1", 20, Bytes({0xFF, 0x01})},
    {"a letter is one character", "20 \xC4\x85\xC4\x99 01", 20, Bytes({0x00, 0x01})},
};

TEST_F(Macros, OneLineMacrosPlayByTheReadingRule) {
    ASSERT_TRUE(OpenLink());
    SetLoop(false);
    for (const TLineCase& c : LineCases) {
        SCOPED_TRACE(c.Name);
        LoadLines({c.Line});
        // Asked directly because the playback alone cannot tell a delay of -5 from one of 1.
        EXPECT_EQ(form->GetMacroLineDelay(0), c.Delay);
        const int waited = std::max(c.Delay, 1);
        const auto start = Clock::now();
        Click(form->CheckBoxMacroPlay);
        // A negative delay counts as 0 in the bar's range.
        EXPECT_EQ(form->ProgressBarMacroPos->Max(), std::max(c.Delay, 0));
        // A line without bytes has nothing to wait for at the far end; the check of the rest below
        // shows that it sent nothing.
        if (!c.Sent.empty()) {
            EXPECT_EQ(Hex(FarEnd(c.Sent.size(), waited + 3000)), Hex(c.Sent));
            // The clock started before the click, so handling the click counts as waiting. The
            // lower limit catches a line sent too early, the upper one a wrong delay.
            const long long after = MsSince(start);
            EXPECT_GE(after, waited - 10);
            EXPECT_LE(after, waited + 500);
        }
        EXPECT_TRUE(WaitForPlayEnd());
        EXPECT_EQ(Hex(FarEndRest(150)), "");
    }
}

// ---- the duration and the progress bar's range

TEST_F(Macros, TheDurationIsTheSumOfTheDelaysShownAsATimeOfDay) {
    struct TCase {
        std::vector<std::string> Lines;
        const char* Length;
        const char* Time;
        int Range;
    };
    // 90000000 ms is 25 hours and shows as 01:00:00, since whole days are dropped. A delay of -5
    // adds 0 and the unreadable "x" adds 1, so the third from last sum, and its neighbour, follow
    // the reading rule: 0 + 1000 + 1 = 1001. Two delays of 2147483647 are held at INT_MAX, which
    // is 24 days and 20:31:23.
    const TCase cases[] = {
        {{"59999 01"}, "1", "00:59", 59999},
        {{"3599999 01"}, "1", "59:59", 3599999},
        {{"3600000 01"}, "1", "01:00:00", 3600000},
        {{"90000000 01"}, "1", "01:00:00", 90000000},
        {{"30000 01", "29999 02"}, "2", "00:59", 59999},
        {{"-5 01"}, "1", "00:00", 0},
        {{"-5 01", "1000 02", "x 03"}, "3", "00:01", 1001},
        {{"2147483647 01", "2147483647 02"}, "2", "20:31:23", INT_MAX},
    };
    // No link: a line that comes due fails and ends the playback.
    SetLoop(false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lines.front());
        LoadLines(c.Lines);
        EXPECT_EQ(form->LabelMacroLength->Caption(), c.Length);
        EXPECT_EQ(form->LabelMacroLengthTime->Caption(), c.Time);
        Click(form->CheckBoxMacroPlay);
        EXPECT_EQ(form->ProgressBarMacroPos->Max(), c.Range);
        // A short first line may already have failed and ended the playback, and a click would
        // then start it again.
        if (PlayTicked())
            Click(form->CheckBoxMacroPlay);
        EXPECT_FALSE(PlayTicked());
    }
}

TEST_F(Macros, TheProgressBarFollowsEachPass) {
    ASSERT_TRUE(OpenLink());
    LoadLines({"600 01", "600 02", "600 03"});
    SetLoop(true);
    Click(form->CheckBoxMacroPlay);
    EXPECT_EQ(form->ProgressBarMacroPos->Max(), 1800);
    EXPECT_EQ(form->ProgressBarMacroPos->Position(), 0);
    // The byte's arrival marks 600 ms into the pass, so the bar must have moved by then.
    ASSERT_EQ(Hex(FarEnd(1)), "01");
    const int first = form->ProgressBarMacroPos->Position();
    EXPECT_GT(first, 0);
    ASSERT_EQ(Hex(FarEnd(1)), "02");
    const int later = form->ProgressBarMacroPos->Position();
    EXPECT_GT(later, first);
    EXPECT_LE(later, 1800);
    // The next pass starts the bar again.
    ASSERT_EQ(Hex(FarEnd(2)), "03 01");
    const int second = form->ProgressBarMacroPos->Position();
    EXPECT_GT(second, 0);
    EXPECT_LT(second, later);
    SetLoop(false);
    ASSERT_EQ(Hex(FarEnd(2)), "02 03");
    EXPECT_TRUE(WaitForPlayEnd());
    EXPECT_EQ(form->ProgressBarMacroPos->Position(), 0);
    ExpectControls(IdleHeld);
}

// ---- the states of the page

TEST_F(Macros, TheControlsFollowTheStateOfThePage) {
    EXPECT_EQ(form->LabelMacroLength->Caption(), "-");
    EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "-");
    {
        SCOPED_TRACE("at start");
        ExpectControls(IdleAtStart);
    }
    ASSERT_TRUE(OpenLink());
    // Another page is put in front first, or the check for the driver page would hold without any
    // switch.
    ClickTab(form->PageControlTop, form->TabSheetAbout);
    Click(form->CheckBoxMacroRecord);
    {
        SCOPED_TRACE("recording");
        ExpectControls(Recording);
        // Recording shows the driver page.
        EXPECT_EQ(form->PageControlTop->ActivePage(), form->TabSheetPTZDriver);
    }
    Click(form->CheckBoxMacroRecord);
    {
        SCOPED_TRACE("a recording of nothing");
        // Nothing was sent while recording, so there is no macro, and the loop box is now
        // disabled, unlike at the start.
        ExpectControls(IdleEmpty);
    }
    Click(form->CheckBoxMacroRecord);
    // Gives the recorded line a delay of some 200 ms. The length then shows 00:00, as parts of a
    // second are cut off, and the line is not due at once when played.
    Pump(200);
    Press(form->SpeedButtonStop);
    Release(form->SpeedButtonStop);
    Click(form->CheckBoxMacroRecord);
    {
        SCOPED_TRACE("a macro held");
        ExpectControls(IdleHeld);
        EXPECT_EQ(form->LabelMacroLength->Caption(), "1");
        EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "00:00");
    }
    Click(form->CheckBoxMacroPlay);
    {
        SCOPED_TRACE("playing");
        // Checked straight after the click, while the only line is still waiting for its delay.
        ExpectControls(Playing);
    }
    Click(form->CheckBoxMacroPlay);
    {
        SCOPED_TRACE("played");
        ExpectControls(IdleHeld);
    }
    // A new recording drops the macro held.
    Click(form->CheckBoxMacroRecord);
    // The old macro goes when the recording starts, not when it ends. The count returns to "-"
    // while the time shows 00:00, unlike the "-" of a fresh window.
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(form->LabelMacroLength->Caption(), "-");
    EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "00:00");
    Click(form->CheckBoxMacroRecord);
    ExpectControls(IdleEmpty);
    // Takes the stop frame sent live during the recording off the line.
    FarEndRest();
}

TEST_F(Macros, TheLoopIsReadAtTheEndOfEachPass) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        bool LoopAtStart;
        std::size_t SwitchAfter; // bytes received before the loop box is clicked; 0: never
        std::string Received;
        bool EndsItself;
    };
    // Switched off after 3 bytes, the loop is in its second pass, which still sends its 2 before
    // the end. Switched on after the first byte, it is found on at the end of the first pass and
    // the macro starts again.
    const TCase cases[] = {
        {"one line once", {"100 01"}, false, 0, Bytes({1}), true},
        {"one line in a loop", {"100 01"}, true, 0, Bytes({1, 1, 1}), false},
        {"loop switched off in a pass", {"100 01", "100 02"}, true, 3, Bytes({1, 2, 1, 2}), true},
        {"loop switched on in a pass", {"100 01", "100 02"}, false, 1, Bytes({1, 2, 1, 2, 1}), false},
    };
    ASSERT_TRUE(OpenLink());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadLines(c.Lines);
        SetLoop(c.LoopAtStart);
        Click(form->CheckBoxMacroPlay);
        // Reading byte by byte lets the click on the loop box fall right after the chosen byte,
        // inside the pass it is meant for.
        for (std::size_t i = 0; i < c.Received.size(); ++i) {
            EXPECT_EQ(Hex(FarEnd(1)), Hex(c.Received.substr(i, 1))) << i;
            // i + 1 is the number of bytes received so far; it is at least 1, so a SwitchAfter of
            // 0 never matches.
            if (i + 1 == c.SwitchAfter)
                Click(form->CheckBoxMacroLoop);
        }
        if (c.EndsItself) {
            EXPECT_TRUE(WaitForPlayEnd(1000));
        } else {
            // A looping macro does not end by itself, so it must still be playing here and is
            // stopped by a click.
            EXPECT_TRUE(PlayTicked());
            Click(form->CheckBoxMacroPlay);
        }
        // The lines are 100 ms apart, so 300 ms of silence shows that no further line is on its
        // way.
        EXPECT_EQ(Hex(FarEndRest(300)), "");
        ExpectControls(IdleHeld);
    }
}

// ---- failed sends

TEST_F(Macros, WithNoLinkTheFirstLineFailsAndEndsPlayback) {
    Tick(form->CheckBoxShowCmd, true);
    LoadLines({"50 01 02", "50 03"});
    const std::size_t mark = LogSize();
    Click(form->CheckBoxMacroPlay);
    EXPECT_TRUE(WaitForPlayEnd(1000));
    // The second line would be due 50 ms after the first, so this wait would let it show up in the
    // log.
    Pump(300);
    // The command is logged although its sending fails, and the line "50 03" is never tried.
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{">> 01 02"}));
    EXPECT_NE(form->CheckBoxConnect->Color(), clRed);
    EXPECT_FALSE(form->TimerDisconnectWarningColorRemover->Enabled());
    ExpectControls(IdleHeld);
}

TEST_F(Macros, ASendFailingInPlaybackStopsItSilently) {
    ASSERT_TRUE(OpenLink());
    Tick(form->CheckBoxShowCmd, true);
    // With the loop on, only the failed send can end the playback.
    SetLoop(true);
    // The 300 ms before the third line leave time to close the far end and take the mark after 02
    // has gone out.
    LoadLines({"50 01", "50 02", "300 03", "50 04"});
    Click(form->CheckBoxMacroPlay);
    ASSERT_EQ(Hex(FarEnd(2)), "01 02");
    pty->CloseFarEnd();
    const std::size_t mark = LogSize();
    EXPECT_TRUE(WaitForPlayEnd(2000));
    Pump(300);
    // Neither "Nie wysłano komendy." nor the disconnect warning: the link stays as it was.
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{">> 03"}));
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
    EXPECT_NE(form->CheckBoxConnect->Color(), clRed);
    ExpectControls(IdleHeld);
}

// ---- the analyzer

TEST_F(Macros, TheAnalyzerShowsTheFramesAMacroSends) {
    struct TCase {
        // Kind and Command are pointers to members, to be applied to the form of this test with
        // form->*.
        std::string Bytes;
        TPanel* TFormOrbiton::*Kind;    // the kind of frame lit
        TPanel* TFormOrbiton::*Command; // the command lit, if any
    };
    // The last two differ from a good Pelco-D frame in one point each: one lacks the checksum
    // byte, the other has its full 7 bytes and the right sum, 0x01 + 0x04 + 0x20 = 0x25, but
    // begins with 00 instead of FF.
    const TCase cases[] = {
        {PelcoD(1, 0x00, 0x04, 0x20, 0x00), &TFormOrbiton::PanelFramePelcoD,
         &TFormOrbiton::PanelAnalyzerLeft},
        {PelcoP(0, 0x00, 0x02, 0x20, 0x00), &TFormOrbiton::PanelFramePelcoP,
         &TFormOrbiton::PanelAnalyzerRight},
        {Bytes({0x12, 0x34}), &TFormOrbiton::PanelFrameNotRecognized, nullptr},
        {Bytes({0xFF, 0x01, 0x00, 0x04, 0x20, 0x00}), &TFormOrbiton::PanelFrameNotRecognized, nullptr},
        {Bytes({0x00, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25}), &TFormOrbiton::PanelFrameNotRecognized, nullptr},
    };
    TMyList<TPanel>* lit = TFormOrbitonTest::LitPanels(form);
    const auto unlightAll = [&] {
        // Unlighting a panel takes it off the list, so the first item is handled again and again
        // until none is left.
        while (lit->Count() > 0)
            form->HighlightPanel(lit->Items(0), false);
    };
    // The first line goes out on the driver page: nothing is shown.
    std::vector<std::string> lines{"200 " + Hex(cases[0].Bytes)};
    for (const TCase& c : cases)
        lines.push_back("200 " + Hex(c.Bytes));
    ASSERT_TRUE(OpenLink());
    SetLoop(false);
    LoadLines(lines);
    Click(form->CheckBoxMacroPlay);
    ASSERT_EQ(Hex(FarEnd(7)), Hex(cases[0].Bytes));
    EXPECT_EQ(lit->Count(), 0);
    ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
    for (const TCase& c : cases) {
        SCOPED_TRACE(Hex(c.Bytes));
        // The panels of the frame before are put out in the 200 ms before the next one, so
        // whatever is lit afterwards belongs to that frame alone.
        unlightAll();
        ASSERT_EQ(Hex(FarEnd(c.Bytes.size())), Hex(c.Bytes));
        // Exactly one of the three kinds may be lit, so the two others are checked as well.
        for (TPanel* kind : {form->PanelFramePelcoD, form->PanelFramePelcoP, form->PanelFrameNotRecognized})
            EXPECT_EQ(lit->IndexOf(kind) != -1, kind == form->*c.Kind) << kind->Name();
        if (c.Command != nullptr) {
            EXPECT_NE(lit->IndexOf(form->*c.Command), -1);
        }
    }
    EXPECT_TRUE(WaitForPlayEnd());
}

// ---- macro files

TEST_F(Macros, TheFilePromptsSaveWithCrLfAndAskBeforeReplacing) {
    const std::vector<std::string> lines{"100 FF 01 00 04 20 00 25", "250 FF 01 00 00 00 00 01", "0 7E"};
    Load(WriteMacro(Join(lines, "\n"), "hand.txt"));
    ASSERT_EQ(Lines(), lines);
    EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), dir.File("hand.txt"));
    ExpectControls(IdleHeld);

    // A name typed without extension gets ".macro"; the prompt offers the program's macros
    // and all files, starting in the folder of the last file.
    const std::string saved = dir.File("nowe.macro");
    bool prompted = false;
    WhenFilePrompt([&](QFileDialog* dialog) {
        prompted = true;
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Makra programu Orbiton (*.macro)", "Wszystkie pliki (*)"}));
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                  QDir(QString::fromStdString(dir.Path())).canonicalPath());
        TypeName(dialog, dir.File("nowe"));
        PressAccept(dialog);
    });
    Click(form->ButtonMacroSave);
    EXPECT_TRUE(prompted);
    EXPECT_EQ(ReadBytes(saved), Join(lines, "\r\n"));
    EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), saved);

    // Over an existing file: No keeps it and the prompt open, Yes replaces it.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        WriteBytes(saved, "kept");
        bool asked = false;
        WhenFilePrompt([&](QFileDialog* dialog) {
            TypeName(dialog, saved);
            WhenModalShown(
                [&](QWidget* modal) {
                    asked = qobject_cast<QMessageBox*>(modal) != nullptr;
                    PressMessageBoxButton(modal, replace ? QMessageBox::Yes : QMessageBox::No);
                },
                3000);
            PressAccept(dialog);
            EXPECT_EQ(dialog->isVisible(), !replace);
            if (dialog->isVisible())
                PressCancel(dialog);
        });
        Click(form->ButtonMacroSave);
        EXPECT_TRUE(asked);
        EXPECT_EQ(ReadBytes(saved), replace ? Join(lines, "\r\n") : "kept");
    }

    // A cancelled prompt changes nothing.
    WhenFilePrompt([&](QFileDialog* dialog) {
        TypeName(dialog, dir.File("hand.txt"));
        PressCancel(dialog);
    });
    Click(form->ButtonMacroLoad);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), saved);
    ExpectControls(IdleHeld);
}

TEST_F(Macros, FilesLoadAtEveryLineEndAndInWindows1250) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::vector<std::string> Lines;
        const char* Time;
    };
    // 1500 + 200 = 1700 ms shows as 00:01. B9 and EA are two Polish letters in Windows-1250, held
    // in the list as UTF-8. That case must stay last, as the playback after the loop plays the
    // macro it leaves loaded.
    const TCase cases[] = {
        {"CR LF", "1500 01\r\n200 02 03\r\n", {"1500 01", "200 02 03"}, "00:01"},
        {"LF", "1500 01\n200 02 03\n", {"1500 01", "200 02 03"}, "00:01"},
        {"CR", "1500 01\r200 02 03\r", {"1500 01", "200 02 03"}, "00:01"},
        {"last line unended", "1500 01\r\n200 02 03", {"1500 01", "200 02 03"}, "00:01"},
        // A comment-like group in Polish from a Windows editor.
        {"Windows-1250", "20 01 \xB9\xEA\r\n30 02\r\n", {"20 01 \xC4\x85\xC4\x99", "30 02"}, "00:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(WriteMacro(c.Bytes));
        EXPECT_EQ(Lines(), c.Lines);
        EXPECT_EQ(form->LabelMacroLength->Caption(), "2");
        EXPECT_EQ(form->LabelMacroLengthTime->Caption(), c.Time);
        ExpectControls(IdleHeld);
    }
    // The Polish letters are two characters, one group: one byte 0.
    ASSERT_TRUE(OpenLink());
    SetLoop(false);
    Click(form->CheckBoxMacroPlay);
    EXPECT_EQ(Hex(FarEndRest()), Hex(Bytes({0x01, 0x00, 0x02})));
    EXPECT_TRUE(WaitForPlayEnd());

    // An empty file: no macro.
    Load(WriteMacro(""));
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(form->LabelMacroLength->Caption(), "-");
    EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "00:00");
    ExpectControls(IdleEmpty);
}

TEST_F(Macros, AFileThatCannotBeReadOrWrittenIsShownAndTheMacroKept) {
    struct TError {
        bool Open; // EFOpenError, else EFCreateError
        std::string Message;
    };
    std::vector<TError> errors;
    // Exceptions that leave the window's handlers arrive here, so the test can look at them. The
    // list is a local captured by reference, and TearDown() removes the handler.
    Application->OnException = [&](TObject*, Exception* e) {
        EXPECT_TRUE(dynamic_cast<EFOpenError*>(e) != nullptr || dynamic_cast<EFCreateError*>(e) != nullptr)
            << e->Message;
        errors.push_back({dynamic_cast<EFOpenError*>(e) != nullptr, e->Message});
    };
    const std::vector<std::string> lines{"100 01", "200 02"};
    LoadLines(lines);
    // A regular file used as a folder makes the save fail for any user, which withdrawn write
    // rights would not do for root.
    WriteBytes(dir.File("plain"), "x");

    struct TCase {
        const char* Name;
        bool Save;
        std::string Path;
        // Done after the prompt has taken the name and before the window reads the file.
        std::function<void(const std::string&)> Then;
    };
    const TCase cases[] = {
        {"save under a missing folder", true, dir.File("brak/m.macro"), nullptr},
        {"save under a regular file", true, dir.File("plain/m.macro"), nullptr},
        {"load a file gone", false, dir.File("gone.macro"),
         [](const std::string& path) { std::filesystem::remove(path); }},
        {"load a directory", false, dir.File("dir.macro"),
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Save)
            WriteBytes(c.Path, "5 09\r\n");
        errors.clear();
        WhenFilePrompt([&](QFileDialog* dialog) {
            TypeName(dialog, c.Path);
            PressAccept(dialog);
            EXPECT_FALSE(dialog->isVisible());
            if (c.Then)
                c.Then(c.Path);
        });
        Click(c.Save ? form->ButtonMacroSave : form->ButtonMacroLoad);
        // Stops the test unless there was exactly one error, as errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Open, !c.Save);
        // rfind() at position 0 is a test for the beginning: the action and the path are compared,
        // while the system's reason after them is left open.
        EXPECT_EQ(errors[0].Message.rfind(
                      (c.Save ? "Cannot create file \"" : "Cannot open file \"") + c.Path + "\". ", 0),
                  0u)
            << errors[0].Message;
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(form->LabelMacroLength->Caption(), "2");
        EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "00:00");
        // The name from the prompt is kept even though the file failed, while the macro itself is
        // not touched.
        EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), c.Path);
        ExpectControls(IdleHeld);
    }
    // The failed save must not have created the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(dir.File("brak")));
}

} // namespace
