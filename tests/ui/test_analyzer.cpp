// The analyzer page as the operator sees it: frames sent from the camera's end of the serial
// link light panels, move the knob and fill two labels, and the highlights fade away.
#include "Common.h"
#include "DrivingSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Every panel of the page that a frame can light, named without "PanelAnalyzer" (or without
// "Panel" for the three frame panels).
const char* const LightablePanels[] = {
    "FramePelcoD", "FramePelcoP", "FrameNotRecognized",
    "DeviceID",    "ID1",         "ID2",
    "ID3",         "ID4",         "ID5",
    "ID6",         "ID7",         "ID8",
    "ID9",         "ID10",        "Stop",
    "PresetSet",   "PresetClear", "PresetGoto",
    "Preset",      "FocusFar",    "FocusNear",
    "IrisOpen",    "IrisClose",   "LeftUp",
    "RightUp",     "LeftDown",    "RightDown",
    "Right",       "Left",        "Up",
    "Down",        "ZoomIn",      "ZoomOut",
    "Button",
};

// The prefix test decides the name: "FramePelcoD" becomes "PanelFramePelcoD", while "ID1" becomes
// "PanelAnalyzerID1". A short name that begins with "Frame" therefore always means one of the
// frame panels.
std::string FullName(const std::string& shortName) {
    return (shortName.rfind("Frame", 0) == 0 ? "Panel" : "PanelAnalyzer") + shortName;
}

// The two panels drawn without an outer bevel.
bool Flat(const std::string& shortName) {
    return shortName == "Preset" || shortName == "DeviceID";
}

// Works on a copy, so the caller's frame stays as it was and calls can be nested, as WithEndByte
// does. The index must lie inside the frame; of value only the low eight bits are kept.
std::string WithByte(std::string frame, std::size_t index, int value) {
    frame[index] = static_cast<char>(value);
    return frame;
}

// The frame with its last byte, the check byte, off by one bit.
std::string WithBadCheckByte(const std::string& frame) {
    // Only the lowest bit changes, so the result can never equal the right check byte. The cast to
    // unsigned char keeps a byte above 0x7F from turning negative before the XOR.
    return WithByte(frame, frame.size() - 1, static_cast<unsigned char>(frame.back()) ^ 0x01);
}

// A Pelco-P frame with another end byte and the check byte that matches it.
std::string WithEndByte(const std::string& frame, int end) {
    // The check byte is an XOR over the frame, so XORing with 0xAF takes the old end byte out and
    // XORing with end puts the new one in. For end 0xAE the two make 0x01, and the check byte
    // changes by that one bit. The frame passed in must still end in 0xAF.
    const int x = static_cast<unsigned char>(frame[7]) ^ 0xAF ^ end;
    return WithByte(WithByte(frame, 6, end), 7, x);
}

// The fixture opens the window with the link connected and the analyzer page in front. A test
// sends bytes with Receive, which returns once they have been read, and then looks at the panels,
// the knob, the labels and the log. The fade runs on its own timer meanwhile, so a test that
// compares exact colours or Tags calls HoldFade first.
class Analyzer : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        // The form loads its settings from a timer; the page is touched only after that timer has
        // switched itself off. A failed assertion here ends SetUp, and googletest then skips the
        // test body.
        ASSERT_TRUE(ProcessUntil([&] { return !form->TimerLoadSettings->Enabled(); }, 5000));
        // Every read is logged, so a test knows when the receive timer has taken its bytes.
        form->CheckBoxShowCmd->SetChecked(true);
        ASSERT_TRUE(OpenSerial());
        ShowAnalyzer();
    }

    void ShowAnalyzer() { ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer); }
    void LeaveAnalyzer() { ClickTab(form->PageControlTop, form->TabSheetPTZDriver); }
    // Holds the fade still: the highlights stay as the frames left them.
    void HoldFade() { form->TimerAnalyzerButtonsDisabler->SetEnabled(false); }

    TPanel* Panel(const std::string& shortName) const {
        return FindComponentAs<TPanel>(form, FullName(shortName).c_str());
    }
    // The form's own list of highlighted panels, reached through the test access class. It is not
    // a copy: what it holds changes as frames arrive and as the fade runs.
    TMyList<TPanel>* Lit() const { return TFormOrbitonTest::LitPanels(form); }
    bool IsLit(const std::string& shortName) const { return Lit()->IndexOf(Panel(shortName)) != -1; }
    // A set drops repeated names, so a panel listed twice would not show here; the decoding test
    // compares the list's Count as well for that reason.
    std::set<std::string> LitNames() const {
        std::set<std::string> names;
        for (int i = 0; i < Lit()->Count(); ++i)
            names.insert(Lit()->Items(i)->Name());
        return names;
    }

    // Sends bytes from the camera's end and waits until the receive timer has read them as
    // that many pieces (frames or runs of other data).
    void Receive(const std::string& bytes, int pieces = 1) {
        // Taken before the bytes go out, so that only reads caused by this call are counted. An
        // assertion that fails in here ends Receive alone; the calling test goes on.
        const std::size_t mark = LogSize();
        ASSERT_TRUE(pty->Send(bytes));
        ASSERT_TRUE(ProcessUntil(
            [&] {
                const std::vector<std::string> lines = LogFrom(mark);
                // Each read is logged as one line starting with "<<". The wait ends at pieces
                // lines or more; asking for too few would let the caller look at the page before
                // the last frame had been handled.
                return std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("<<", 0) == 0; }) >= pieces;
            },
            5000))
            << Hex(bytes);
    }
    // The lines the analyzer added since mark: the "<<" lines of the reads left out.
    std::vector<std::string> AnalyzerLog(std::size_t mark) const {
        // Keeps the order of the log, because the rows compare the result as a whole vector. An
        // empty result means the analyzer had nothing to report.
        std::vector<std::string> lines;
        for (const std::string& line : LogFrom(mark))
            if (line.rfind("<<", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    // Runs the loop for ms, calling check at every turn.
    void Watch(int ms, const std::function<void()>& check) {
        // The clock ends the wait, not ProcessUntil: its own limit lies a second later and serves
        // only as a backstop. The check sits inside the condition so that it runs between events,
        // where a short-lived state can still be seen.
        QElapsedTimer clock;
        clock.start();
        ProcessUntil(
            [&] {
                check();
                return clock.elapsed() >= ms;
            },
            ms + 1000);
    }

    // Left and Top are 83 at rest, and full speed shifts either by 81, so both stay between 2 and
    // 164. The size is checked too, since a movement must shift the knob without resizing it.
    void ExpectKnob(int left, int top) const {
        TPanel* knob = form->PanelAnalyzerButton;
        EXPECT_EQ(knob->Left(), left);
        EXPECT_EQ(knob->Top(), top);
        EXPECT_EQ(knob->Width(), 25);
        EXPECT_EQ(knob->Height(), 25);
    }
    // clBtnFace is a system colour code, not an RGB value, so both sides go through ColorToRGB
    // before they are compared. A panel at rest must also be gone from the lit list, or the fade
    // would go on working on it.
    void ExpectPanelAtRest(const std::string& name) const {
        TPanel* panel = Panel(name);
        EXPECT_EQ(ColorToRGB(panel->Color()), ColorToRGB(clBtnFace)) << name;
        EXPECT_EQ(panel->BevelOuter(), Flat(name) ? bvNone : bvRaised) << name;
        EXPECT_EQ(Lit()->IndexOf(panel), -1) << name;
    }
    // Lit at full strength, as a frame leaves a panel before the fade has touched it.
    void ExpectPanelLit(const std::string& name) const {
        // The Tag holds what is left of the highlight: a frame sets it to 1000 and each fade tick
        // takes 50 away. One tick before this check would already fail it, so the fade has to be
        // held.
        TPanel* panel = Panel(name);
        EXPECT_EQ(panel->Color(), clYellow) << name;
        EXPECT_EQ(panel->BevelOuter(), Flat(name) ? bvNone : bvLowered) << name;
        EXPECT_EQ(panel->Tag(), 1000) << name;
        EXPECT_NE(Lit()->IndexOf(panel), -1) << name;
    }
    // The rest state covers more than the panels: the list is empty, both labels show "-" and the
    // knob is centred. The tests use it both as a starting condition and as the result of a
    // finished fade.
    void ExpectAllAtRest() const {
        for (const char* name : LightablePanels)
            ExpectPanelAtRest(name);
        EXPECT_EQ(Lit()->Count(), 0);
        EXPECT_EQ(form->LabelAnalyzerIDNo->Caption(), "-");
        EXPECT_EQ(form->LabelAnalyzerPresetNo->Caption(), "-");
        ExpectKnob(83, 83);
    }
};

// These log lines are compared in full, so a changed wording in the analyzer has to be changed
// here too. Both constants must stay above Rows, whose entries copy them during start-up.
const std::string Checksum = "Błędna suma kontrolna ramki";
// The end byte is judged before the check byte: the row in which both are wrong expects this line
// alone.
const std::string NoEndByte = "Brak stopki ramki Pelco P";

// Rows are filled by position, so one that needs a knob position must also write out Id and
// PresetNo, even as "-". Fields left off the end take the values given here, which describe a page
// at rest with nothing logged.
struct TRow {
    const char* Case;
    std::string Bytes;
    // Short names, as in LightablePanels. The set must be complete: a panel that lights without
    // being named here fails the row just as a missing one does.
    std::set<std::string> Lit;
    const char* Id = "-";
    const char* PresetNo = "-";
    // The rest position. A speed of 30 gives 30 × 81 / 63 = 38 in whole numbers, so left or up
    // ends at 83 - 38 = 45 and right or down at 83 + 38 = 121.
    int KnobLeft = 83;
    int KnobTop = 83;
    std::vector<std::string> Log = {};
};

// Each row is decoded by itself from a page at rest. Speeds that do not divide evenly pin the
// rounding: 10 gives 12 and 20 gives 25, so right and up end at 95 and 58. Speeds 64, 0x80 and
// 0xFF are there to show the clamp, as each must move the knob exactly as far as 63 does.
const TRow Rows[] = {
    // Addresses and stop.
    {"D stop, camera 1", PelcoD(1, 0, 0, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "Stop"}, "1"},
    {"D stop, address 0", PelcoD(0, 0, 0, 0, 0), {"FramePelcoD", "DeviceID", "Stop"}, "0"},
    {"D stop, address 10", PelcoD(10, 0, 0, 0, 0), {"FramePelcoD", "DeviceID", "ID10", "Stop"}, "10"},
    {"D stop, address 11", PelcoD(11, 0, 0, 0, 0), {"FramePelcoD", "DeviceID", "Stop"}, "11"},
    {"D stop, address 255", PelcoD(255, 0, 0, 0, 0), {"FramePelcoD", "DeviceID", "Stop"}, "255"},
    {"P stop, address 0 (camera 1)", PelcoP(0, 0, 0, 0, 0), {"FramePelcoP", "DeviceID", "Stop"}, "0"},
    {"P stop, address 5", PelcoP(5, 0, 0, 0, 0), {"FramePelcoP", "DeviceID", "ID5", "Stop"}, "5"},
    {"P stop, address 10 (camera 11)",
     PelcoP(10, 0, 0, 0, 0),
     {"FramePelcoP", "DeviceID", "ID10", "Stop"},
     "10"},
    // Presets and their number.
    {"D go to preset 90, camera 3",
     PelcoD(3, 0, 0x07, 0, 90),
     {"FramePelcoD", "DeviceID", "ID3", "PresetGoto", "Preset"},
     "3",
     "90"},
    {"D set preset 1",
     PelcoD(2, 0, 0x03, 0, 1),
     {"FramePelcoD", "DeviceID", "ID2", "PresetSet", "Preset"},
     "2",
     "1"},
    {"D clear preset 255",
     PelcoD(7, 0, 0x05, 0, 255),
     {"FramePelcoD", "DeviceID", "ID7", "PresetClear", "Preset"},
     "7",
     "255"},
    {"P set preset 5",
     PelcoP(0, 0, 0x03, 0, 5),
     {"FramePelcoP", "DeviceID", "PresetSet", "Preset"},
     "0",
     "5"},
    {"P go to preset 200",
     PelcoP(1, 0, 0x07, 0, 200),
     {"FramePelcoP", "DeviceID", "ID1", "PresetGoto", "Preset"},
     "1",
     "200"},
    {"D preset bit with no preset command",
     PelcoD(1, 0, 0x01, 0, 4),
     {"FramePelcoD", "DeviceID", "ID1", "FrameNotRecognized"},
     "1"},
    {"D preset bit with up",
     PelcoD(1, 0, 0x09, 0, 30),
     {"FramePelcoD", "DeviceID", "ID1", "FrameNotRecognized"},
     "1"},
    {"D go to preset with a lens bit",
     PelcoD(1, 0x01, 0x07, 0, 3),
     {"FramePelcoD", "DeviceID", "ID1", "FrameNotRecognized"},
     "1"},
    // Lens and zoom: the focus bits go by their published names, the opposite of the commands.
    {"D focus near command", PelcoD(1, 0, 0x80, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "FocusFar"}, "1"},
    {"D focus far command", PelcoD(1, 0x01, 0, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "FocusNear"}, "1"},
    {"D iris open", PelcoD(1, 0x02, 0, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "IrisOpen"}, "1"},
    {"D iris close", PelcoD(1, 0x04, 0, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "IrisClose"}, "1"},
    {"D zoom in", PelcoD(1, 0, 0x20, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "ZoomIn"}, "1"},
    {"D zoom out", PelcoD(1, 0, 0x40, 0, 0), {"FramePelcoD", "DeviceID", "ID1", "ZoomOut"}, "1"},
    {"P focus near command", PelcoP(1, 0x01, 0, 0, 0), {"FramePelcoP", "DeviceID", "ID1", "FocusFar"}, "1"},
    {"P focus far command", PelcoP(1, 0x02, 0, 0, 0), {"FramePelcoP", "DeviceID", "ID1", "FocusNear"}, "1"},
    {"P iris open", PelcoP(1, 0x04, 0, 0, 0), {"FramePelcoP", "DeviceID", "ID1", "IrisOpen"}, "1"},
    {"P iris close", PelcoP(1, 0x08, 0, 0, 0), {"FramePelcoP", "DeviceID", "ID1", "IrisClose"}, "1"},
    {"P zoom out", PelcoP(1, 0, 0x40, 0, 0), {"FramePelcoP", "DeviceID", "ID1", "ZoomOut"}, "1"},
    {"D focus far and iris close together",
     PelcoD(1, 0x05, 0, 0, 0),
     {"FramePelcoD", "DeviceID", "ID1", "FocusNear", "IrisClose"},
     "1"},
    // Pan and tilt: the knob moves by speed × 81 / 63, the speed clamped to 63.
    {"D left at 0x3F",
     PelcoD(1, 0, 0x04, 0x3F, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Left", "Button"},
     "1",
     "-",
     2,
     83},
    {"D right at 0xFF",
     PelcoD(1, 0, 0x02, 0xFF, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Right", "Button"},
     "1",
     "-",
     164,
     83},
    {"D right at 30",
     PelcoD(1, 0, 0x02, 30, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Right", "Button"},
     "1",
     "-",
     121,
     83},
    {"D left at 30",
     PelcoD(1, 0, 0x04, 30, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Left", "Button"},
     "1",
     "-",
     45,
     83},
    {"D up at 63",
     PelcoD(1, 0, 0x08, 0, 63),
     {"FramePelcoD", "DeviceID", "ID1", "Up", "Button"},
     "1",
     "-",
     83,
     2},
    {"D down at 64",
     PelcoD(1, 0, 0x10, 0, 64),
     {"FramePelcoD", "DeviceID", "ID1", "Down", "Button"},
     "1",
     "-",
     83,
     164},
    {"D down at speed 0",
     PelcoD(1, 0, 0x10, 0, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Down", "Button"},
     "1"},
    {"D left and up at 30",
     PelcoD(1, 0, 0x0C, 30, 30),
     {"FramePelcoD", "DeviceID", "ID1", "LeftUp", "Left", "Up", "Button"},
     "1",
     "-",
     45,
     45},
    {"D right and up",
     PelcoD(1, 0, 0x0A, 10, 20),
     {"FramePelcoD", "DeviceID", "ID1", "RightUp", "Right", "Up", "Button"},
     "1",
     "-",
     95,
     58},
    {"D left and down",
     PelcoD(1, 0, 0x14, 63, 0x80),
     {"FramePelcoD", "DeviceID", "ID1", "LeftDown", "Left", "Down", "Button"},
     "1",
     "-",
     2,
     164},
    {"D right and down at 63",
     PelcoD(1, 0, 0x12, 63, 63),
     {"FramePelcoD", "DeviceID", "ID1", "RightDown", "Right", "Down", "Button"},
     "1",
     "-",
     164,
     164},
    {"D left and right together: left wins",
     PelcoD(1, 0, 0x06, 30, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Right", "Left", "Button"},
     "1",
     "-",
     45,
     83},
    {"D up and down together: down wins",
     PelcoD(1, 0, 0x18, 0, 30),
     {"FramePelcoD", "DeviceID", "ID1", "Up", "Down", "Button"},
     "1",
     "-",
     83,
     121},
    {"D zoom in with right",
     PelcoD(1, 0, 0x22, 30, 0),
     {"FramePelcoD", "DeviceID", "ID1", "Right", "ZoomIn", "Button"},
     "1",
     "-",
     121,
     83},
    {"P left at 0x3F",
     PelcoP(4, 0, 0x04, 0x3F, 0),
     {"FramePelcoP", "DeviceID", "ID4", "Left", "Button"},
     "4",
     "-",
     2,
     83},
    {"P left and up at 30",
     PelcoP(1, 0, 0x0C, 30, 30),
     {"FramePelcoP", "DeviceID", "ID1", "LeftUp", "Left", "Up", "Button"},
     "1",
     "-",
     45,
     45},
    {"P zoom out with down",
     PelcoP(1, 0, 0x50, 0, 0xFF),
     {"FramePelcoP", "DeviceID", "ID1", "Down", "ZoomOut", "Button"},
     "1",
     "-",
     83,
     164},
    // Bits that no test covers decode to nothing.
    {"D command1 0x10",
     PelcoD(1, 0x10, 0, 0, 0),
     {"FramePelcoD", "DeviceID", "ID1", "FrameNotRecognized"},
     "1"},
    {"P command2 0x80 (focus far of Pelco-D)",
     PelcoP(1, 0, 0x80, 0, 0),
     {"FramePelcoP", "DeviceID", "ID1", "FrameNotRecognized"},
     "1"},
    // Damaged frames show their protocol and "Inna ramka danych", with one log line.
    {"D wrong check byte",
     WithBadCheckByte(PelcoD(1, 0, 0x02, 30, 0)),
     {"FramePelcoD", "FrameNotRecognized"},
     "-",
     "-",
     83,
     83,
     {Checksum}},
    {"P wrong check byte",
     WithBadCheckByte(PelcoP(1, 0, 0x07, 0, 9)),
     {"FramePelcoP", "FrameNotRecognized"},
     "-",
     "-",
     83,
     83,
     {Checksum}},
    {"P wrong end byte",
     WithEndByte(PelcoP(1, 0, 0x02, 30, 0), 0xAE),
     {"FramePelcoP", "FrameNotRecognized"},
     "-",
     "-",
     83,
     83,
     {NoEndByte}},
    {"P wrong end byte and wrong check byte",
     WithByte(PelcoP(1, 0, 0x02, 30, 0), 6, 0x00),
     {"FramePelcoP", "FrameNotRecognized"},
     "-",
     "-",
     83,
     83,
     {NoEndByte}},
    // Data that is no frame.
    {"a stray byte", Bytes({0x55}), {"FrameNotRecognized"}},
    {"a Pelco-D frame cut short", Bytes({0xFF, 0x01, 0x00}), {"FrameNotRecognized"}},
};

TEST_F(Analyzer, DecodesEachFrameFromTheLink) {
    for (const TRow& row : Rows) {
        // The rows share one test, so a failure names its row and bytes through this trace, also
        // when it is raised inside a helper.
        SCOPED_TRACE(std::string(row.Case) + ": " + Hex(row.Bytes));
        // Leaving the page and coming back starts the row from rest.
        LeaveAnalyzer();
        ShowAnalyzer();
        // Held before the frame is sent, since ExpectPanelLit wants Tags of exactly 1000.
        HoldFade();
        // Shows that leaving the page cleared what the previous row had lit; without that, a
        // leftover could pass for the work of this row's frame.
        ExpectAllAtRest();

        // Separate from the mark inside Receive: this one serves the comparison of the analyzer's
        // own lines at the end of the row.
        const std::size_t mark = LogSize();
        Receive(row.Bytes);

        std::set<std::string> expected;
        for (const std::string& name : row.Lit)
            expected.insert(FullName(name));
        EXPECT_EQ(LitNames(), expected);
        // The set of names hides repeats and the Count does not, so the two sizes agree only when
        // each panel is listed once.
        EXPECT_EQ(static_cast<std::size_t>(Lit()->Count()), expected.size()) << "a panel listed twice";
        // Goes over all panels and not just the expected ones, so that colour, bevel and Tag are
        // checked on the lit ones and a panel coloured without being listed is found as well.
        for (const char* name : LightablePanels) {
            if (row.Lit.count(name) != 0)
                ExpectPanelLit(name);
            else
                ExpectPanelAtRest(name);
        }
        EXPECT_EQ(form->LabelAnalyzerIDNo->Caption(), row.Id);
        EXPECT_EQ(form->LabelAnalyzerPresetNo->Caption(), row.PresetNo);
        ExpectKnob(row.KnobLeft, row.KnobTop);
        // For rows without a Log this demands silence: a sound frame, a stray byte and a frame cut
        // short add no line besides the read itself.
        EXPECT_EQ(AnalyzerLog(mark), row.Log);
    }
}

// Presets and damaged frames leave the knob and the address where a movement put them; a
// frame of lens or zoom bits, or a stop, brings the knob back.
TEST_F(Analyzer, LaterFramesMoveTheKnobOnlyWhenTheySayAMovement) {
    // When the last highlight has faded, the knob and labels return to rest too. With the fade
    // running, that could not be told from a frame moving them.
    HoldFade();
    Receive(PelcoD(1, 0, 0x04, 30, 0));
    ExpectKnob(45, 83);

    // A preset call carries no movement, so the knob stays at 45 from the frame before while the
    // preset label changes.
    Receive(PelcoD(1, 0, 0x07, 0, 5));
    ExpectKnob(45, 83);
    EXPECT_EQ(form->LabelAnalyzerPresetNo->Caption(), "5");

    // Both damaged frames name address 6 and full speed to the right. Had either been decoded, the
    // knob would stand at 164 and the label would read 6.
    Receive(WithBadCheckByte(PelcoD(6, 0, 0x02, 63, 0)));
    // WithEndByte keeps the check byte right, so only the end byte can be the reason for refusing
    // this frame.
    Receive(WithEndByte(PelcoP(6, 0, 0x02, 63, 0), 0x00));
    ExpectKnob(45, 83);
    EXPECT_EQ(form->LabelAnalyzerIDNo->Caption(), "1");
    EXPECT_FALSE(IsLit("ID6"));

    // Zoom alone says nothing of pan or tilt, which counts as speed 0 on both axes: the knob goes
    // back to the centre.
    Receive(PelcoD(1, 0, 0x20, 0, 0));
    ExpectKnob(83, 83);

    Receive(PelcoP(1, 0, 0x08, 0, 30));
    ExpectKnob(83, 45);
    Receive(PelcoP(1, 0, 0, 0, 0));
    ExpectKnob(83, 83);
}

// The real fade: a lit panel passes through the mixed colours and comes back to rest.
TEST_F(Analyzer, HighlightsFadeAndAreRestored) {
    // Both frames travel in one write, and the two pieces waited for show that the receiver splits
    // them. The preset frame comes second, so the knob must still stand where the movement put it.
    Receive(PelcoD(2, 0, 0x0C, 30, 30) + PelcoD(2, 0, 0x07, 0, 90), 2);
    EXPECT_TRUE(IsLit("Button"));
    ExpectKnob(45, 45);
    EXPECT_EQ(form->LabelAnalyzerIDNo->Caption(), "2");
    EXPECT_EQ(form->LabelAnalyzerPresetNo->Caption(), "90");

    TPanel* left = Panel("Left");
    // From 1000 down to 600 takes eight steps of 50, which leaves the panel well inside the fade,
    // far from either end.
    ASSERT_TRUE(ProcessUntil([&] { return left->Tag() <= 600; }, 5000));
    // Stopped before anything is read, so that the Tag and the colour compared below belong to the
    // same tick.
    HoldFade();
    ASSERT_TRUE(IsLit("Left"));
    ASSERT_GT(left->Tag(), 0);
    const TColor face = ColorToRGB(clBtnFace);
    // The Tag is also the position in the blend: 1000 is full yellow, 0 is the face colour, and at
    // 600 the mix is six tenths yellow.
    EXPECT_EQ(left->Color(), BlendColors(face, clYellow, left->Tag(), 1000));
    // The line above trusts BlendColors for its expected value. This loop does without it: each of
    // the three colour bytes must lie between those of the two end colours.
    for (unsigned shift : {0u, 8u, 16u}) {
        const unsigned a = (face >> shift) & 0xFF;
        const unsigned b = (clYellow >> shift) & 0xFF;
        const unsigned c = (left->Color() >> shift) & 0xFF;
        EXPECT_GE(c, std::min(a, b)) << shift;
        EXPECT_LE(c, std::max(a, b)) << shift;
    }
    EXPECT_NE(left->Color(), clYellow);
    EXPECT_NE(left->Color(), face);
    // Only the colour fades. The bevel stays lowered until the panel is restored as a whole.
    EXPECT_EQ(left->BevelOuter(), bvLowered);

    form->TimerAnalyzerButtonsDisabler->SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return Lit()->Count() == 0; }, 10000));
    ExpectAllAtRest();
    // The step the tick-by-tick test below counts on: 1000 / 50 makes twenty ticks.
    EXPECT_EQ(TFormOrbitonTest::FadeStep(form), 50);
}

// One step of 50 ms a tick: at rest colour after the 20th tick, restored on the 21st.
TEST_F(Analyzer, FadeTakesTwentyTicksAndRestoresOnTheTwentyFirst) {
    // With the timer off, the handler runs only when the test calls it, so the ticks can be
    // counted exactly.
    HoldFade();
    Receive(PelcoD(1, 0, 0x02, 30, 0));
    TPanel* right = Panel("Right");
    const TColor face = ColorToRGB(clBtnFace);
    for (int tick = 1; tick <= 20; ++tick) {
        form->TimerAnalyzerButtonsDisablerTimer(form->TimerAnalyzerButtonsDisabler);
        // Holds at tick 20 as well, where the Tag has reached 0: the panel stays listed for one
        // more tick.
        ASSERT_TRUE(IsLit("Right")) << tick;
        EXPECT_EQ(right->Tag(), 1000 - 50 * tick);
        EXPECT_EQ(right->Color(), BlendColors(face, clYellow, 1000 - 50 * tick, 1000)) << tick;
    }
    // The colour is back to that of the face, yet the bevel is still down and the knob still out.
    // Restoring them is the work of the next tick.
    EXPECT_EQ(right->Color(), face);
    EXPECT_EQ(right->BevelOuter(), bvLowered);
    ExpectKnob(121, 83);

    form->TimerAnalyzerButtonsDisablerTimer(form->TimerAnalyzerButtonsDisabler);
    ExpectAllAtRest();
}

// A repeated frame sets the highlight back to full, so a steady stream must not let it go out.
// With 250 ms between frames, about five steps of 50 are lost before the next one renews it.
TEST_F(Analyzer, FramesEveryTickKeepAPanelLit) {
    // Latched: a single gap seen at any turn of the loop is kept, even if the next frame lights
    // the panel again.
    bool dropped = false;
    for (int i = 0; i < 8; ++i) {
        Receive(PelcoD(1, 0, 0x02, 30, 0));
        Watch(250, [&] { dropped = dropped || !IsLit("Right"); });
    }
    // Two seconds of frames, twice the fade.
    EXPECT_FALSE(dropped);
    // Once the frames stop, the highlight must still be able to run out.
    EXPECT_TRUE(ProcessUntil([&] { return !IsLit("Right"); }, 5000));
    ExpectAllAtRest();
}

TEST_F(Analyzer, LeavingThePageRestoresEverythingAndAHiddenPageLightsNothing) {
    // Four pieces, each leaving its own trace: a movement, a preset, a frame with a wrong check
    // byte and a byte that is no frame.
    const std::string frames = PelcoD(3, 0, 0x12, 63, 63) + PelcoD(3, 0, 0x03, 0, 12) +
                               WithBadCheckByte(PelcoD(1, 0, 0, 0, 0)) + Bytes({0x55});
    Receive(frames, 4);
    EXPECT_TRUE(IsLit("Button"));
    EXPECT_TRUE(IsLit("PresetSet"));
    EXPECT_TRUE(IsLit("FrameNotRecognized"));

    LeaveAnalyzer();
    ExpectAllAtRest();

    const std::size_t mark = LogSize();
    // The bytes are still read and logged while the page is hidden, or Receive would time out.
    // What must be missing is the decoding, including the line about the wrong check byte.
    Receive(frames, 4);
    ExpectAllAtRest();
    EXPECT_TRUE(AnalyzerLog(mark).empty());
}

// A picture of the page with a movement lit, to be looked at.
TEST_F(Analyzer, Screenshot) {
    HoldFade();
    Receive(PelcoD(3, 0, 0x0C, 40, 20));
    Pump(50);
    // QPixmap::save does not create folders, so the target has to exist first.
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(form->Widget()->grab().save(QString(SCREENSHOT_DIR) + "/top-1-analyzer-lit.png"));
}

} // namespace
