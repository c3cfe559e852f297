// The shared window helpers and the embedded files.
#include "ComCtrls.h"
#include "Common.h"
#include "ExtCtrls.h"
#include "Resources.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

// The fallback -7 differs from -1 on purpose: "FFFFFFFF" is a valid input that reads as -1,
// because eight digits fill all 32 bits and the top one becomes the sign. Prefixes, blanks, signs
// and a ninth digit give the fallback, and so does the empty text.
TEST(HexToIntDef, ReadsOneToEightDigitsAndNothingElse) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {
        {"", -7},
        {"0", 0},
        {"ff", 255},
        {"FF", 255},
        {"a", 10},
        {"0A", 10},
        {"7fffffff", 2147483647},
        {"FFFFFFFF", -1},
        {"80000000", INT32_MIN},
        {"123456789", -7},
        {"0x1", -7},
        {"$1F", -7},
        {" 1", -7},
        {"1 ", -7},
        {"G", -7},
        {"-1", -7},
        {"1g", -7},
        {"00000001", 1},
        {"aBcD", 0xABCD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToIntDef(c.Text, -7), c.Expected) << '"' << c.Text << '"';
}

// Each byte moves from From to To by Position / 1000. In the mixed row a quarter of the way turns
// 200 into 150, 100 into 75 and 50 into 100; half of 255 is cut to 127. Positions below 0 or above
// 1000 give the end colours.
TEST(BlendColors, MixesEachByteLinearlyAndClamps) {
    struct Case {
        TColor From;
        TColor To;
        int Position;
        TColor Expected;
    } cases[] = {
        {clBlack, clYellow, 500, RGB(127, 127, 0)},
        {clBlack, clYellow, 0, clBlack},
        {clBlack, clYellow, -50, clBlack},
        {clBlack, clYellow, 1000, clYellow},
        {clBlack, clYellow, 1500, clYellow},
        {RGB(200, 100, 50), RGB(0, 0, 250), 250, RGB(150, 75, 100)},
        // The highest bytes of the inputs are ignored.
        {0xFF000000u | clWhite, 0x12000000u, 0, clWhite},
        {0x05000000u, 0xFF000000u | clYellow, 1000, clYellow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColors(c.From, c.To, c.Position, 1000), c.Expected) << c.Position;
}

// Code 0 and codes the system does not know yield the fallback, in which %i is replaced by the
// code: 0x7FFF0000 is 2147418112 in decimal.
TEST(GetSystemErrorText, GivesTheSystemTextOrTheFallback) {
    EXPECT_EQ(GetSystemErrorText(ENOENT, "?"), std::strerror(ENOENT));
    EXPECT_EQ(GetSystemErrorText(0, "?"), "?");
    EXPECT_EQ(GetSystemErrorText(0x7FFF0000, "?"), "?");
    EXPECT_EQ(GetSystemErrorText(0x7FFF0000, "kod %i"), "kod 2147418112");
}

// Gives each test a bare form of its own. Controls made through Add are owned by that form, so
// freeing it in TearDown frees them as well.
class HelpersOnForm : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        form = new TForm(nullptr);
    }
    void TearDown() override { form->Free(); }

    // The form is the owner whatever the parent is. Tests that need another owner create the
    // control themselves.
    template <class T> T* Add(const char* name, TWinControl* parent) {
        T* control = new T(form);
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }

    TForm* form = nullptr;
};

TEST_F(HelpersOnForm, FindNumberedComponentsFillsByNameAndSetsTheIndexAsTag) {
    TButton* buttons[4] = {};
    // Tags 101 to 103 match no index, so a Tag the helper failed to set would be noticed.
    for (int n = 1; n <= 3; ++n)
        Add<TButton>(("Button" + IntToStr(n)).c_str(), form)->SetTag(100 + n);
    // Names are compared without regard to case; the number has no leading zeros.
    FindNumberedComponents(form, buttons, 4, "bUTTON", true, 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(buttons[i]->Name(), "Button" + IntToStr(i + 1));
        EXPECT_EQ(buttons[i]->Tag(), i);
    }
    EXPECT_EQ(buttons[3], nullptr) << "Button4 does not exist";

    TButton* kept[2] = {};
    // With 2 as the first number, slot 0 receives Button2. Its Tag is still the 1 set by the first
    // call, whereas setting it again would have made it 0.
    FindNumberedComponents(form, kept, 2, "Button", false, 2);
    EXPECT_EQ(kept[0]->Name(), "Button2");
    EXPECT_EQ(kept[0]->Tag(), 1) << "without set-Tag the Tag stays";
}

// The helper follows ownership and not parentage, going down through owned controls that own
// others. The two odd cases below tell these relations apart.
TEST_F(HelpersOnForm, EnableDoubleBufferingReachesEveryOwnedWindowedControl) {
    auto* pages = Add<TPageControl>("Pages", form);
    auto* sheet = new TTabSheet(form);
    sheet->SetName("Sheet");
    sheet->SetPageControl(pages);
    auto* panel = Add<TPanel>("Panel", sheet);
    auto* edit = Add<TEdit>("Edit", panel);
    // Owned by the panel, not the form: still reached, through the panel.
    auto* inner = new TEdit(panel);
    inner->SetParent(panel);
    // Parented on the form but owned elsewhere: not reached.
    TForm other(nullptr);
    auto* stranger = new TEdit(&other);
    stranger->SetParent(form);

    EnableDoubleBuffering(form);
    for (TWinControl* control : std::initializer_list<TWinControl*>{form, pages, sheet, panel, edit, inner})
        EXPECT_TRUE(control->DoubleBuffered()) << control->Name();
    EXPECT_FALSE(stranger->DoubleBuffered());
    // Taken off the form before other, a local, goes away at the end of the body together with the
    // control it owns; the form lives on until TearDown.
    stranger->SetParent(nullptr);
}

// The last argument sets the depth. False reaches the control and its direct children, here the
// sheets; true goes on to the edits inside them.
TEST_F(HelpersOnForm, SetControlEnabledGoesOneLevelOrAll) {
    auto* pages = Add<TPageControl>("Pages", form);
    TTabSheet* sheets[2];
    TEdit* edits[2];
    for (int i = 0; i < 2; ++i) {
        sheets[i] = new TTabSheet(form);
        sheets[i]->SetPageControl(pages);
        edits[i] = Add<TEdit>(("Edit" + IntToStr(i)).c_str(), sheets[i]);
    }

    SetControlEnabled(pages, false, false);
    EXPECT_FALSE(pages->Enabled());
    EXPECT_FALSE(sheets[0]->Enabled());
    EXPECT_FALSE(sheets[1]->Enabled());
    EXPECT_TRUE(edits[0]->Enabled()) << "one level only";
    EXPECT_TRUE(edits[1]->Enabled());

    SetControlEnabled(pages, false, true);
    EXPECT_FALSE(edits[0]->Enabled());
    EXPECT_FALSE(edits[1]->Enabled());
    SetControlEnabled(pages, true, true);
    for (TControl* control :
         std::initializer_list<TControl*>{pages, sheets[0], sheets[1], edits[0], edits[1]})
        EXPECT_TRUE(control->Enabled());
}

// The states of this process's children, from /proc.
std::string ChildStates() {
    std::string states;
    // Linux lists children per thread, so each thread of the process is visited; a child started
    // from another thread would be missed otherwise.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        int pid;
        while (children >> pid) {
            // A child may be gone by now. Its file then cannot be read, the line stays empty and
            // the child is skipped.
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The command name stands in parentheses and may itself contain spaces or a ")", so
            // the last one is searched for. The state follows two places on: in "12 (sh) S 1" the
            // bracket is at 6 and the S at 8.
            const auto close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size())
                states += line[close + 2];
        }
    }
    return states;
}

// A stand-in xdg-open early in PATH records the arguments it was given.
TEST(ShellOpen, PassesTheTargetAsOneArgumentWithoutAShell) {
    EnsureApplication();
    TTempDir dir;
    const std::string record = dir.File("args");
    {
        std::ofstream script(dir.File("xdg-open"));
        // The script prints the number of arguments and then each argument, all followed by "|".
        // It writes to a temporary name and renames it, so the waiting test never reads half a
        // record.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record << ".tmp\"\nmv \"" << record
               << ".tmp\" \"" << record << "\"\n";
    }
    chmod(dir.File("xdg-open").c_str(), 0755);
    const char* oldPath = getenv("PATH");
    TScopedEnv path("PATH", dir.Path() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

    // An address with "&" and "?", a text full of shell syntax, and an empty target, which must
    // still arrive as one argument and be recorded as "1||".
    const char* targets[] = {"http://www.example.com/a?b=1&c=2", "$(touch pwned); 'x' \"y\" `z`", ""};
    for (const char* target : targets) {
        // Without this the record of the previous target would be read at once as the answer to
        // this one.
        std::remove(record.c_str());
        ShellOpen(target);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        std::string seen;
        // The opener runs in its own process, so the record appears some time after ShellOpen
        // returns. The wait is at most 500 × 20 ms, ten seconds.
        for (int i = 0; i < 500 && seen.empty(); ++i) {
            std::ifstream in(record);
            // Reading up to a zero byte takes in the whole record, even if the target held line
            // breaks.
            std::getline(in, seen, '\0');
            if (seen.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(seen, std::string("1|") + target + "|");
    }
    struct stat st;
    EXPECT_NE(stat(dir.File("pwned").c_str(), &st), 0) << "the target went through a shell";
    // The openers have ended and have been reaped: no zombie is left behind.
    std::string states = ChildStates();
    // Reaping may lag behind the end of a child, so a Z seen at first is given up to five seconds
    // to vanish.
    for (int i = 0; i < 250 && states.find('Z') != std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        states = ChildStates();
    }
    EXPECT_EQ(states.find('Z'), std::string::npos) << states;
}

TEST(ShellOpen, AMissingOpenerChangesNothing) {
    EnsureApplication();
    TTempDir dir;
    // PATH holds nothing but an empty folder, so no opener can be found. The call must still come
    // back with the normal cursor.
    TScopedEnv path("PATH", dir.Path());
    ShellOpen("http://www.example.com/");
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST(Resources, EveryPictureIsEmbeddedAndReadable) {
    EnsureApplication();
    const char* pictures[] = {
        "CommandZoomOut.png",  "CommandZoomIn.png",    "CommandLeftUp.png",    "CommandUp.png",
        "CommandRightUp.png",  "CommandFocusNear.png", "CommandFocusFar.png",  "CommandLeft.png",
        "CommandStop.png",     "CommandRight.png",     "CommandIrisClose.png", "CommandIrisOpen.png",
        "CommandLeftDown.png", "CommandDown.png",      "CommandRightDown.png", "Logo.png",
        "Orbiton.png"};
    for (const char* name : pictures) {
        const AnsiString data = FindResourceData(name);
        ASSERT_GT(data.size(), 8u) << name;
        // Compares the eight-byte PNG signature. The length is given explicitly so that the text
        // is taken as raw bytes.
        EXPECT_EQ(data.substr(0, 8), AnsiString("\x89PNG\r\n\x1a\n", 8)) << name;
        TPicture picture;
        // A right signature alone does not prove a usable picture, so the data is decoded too;
        // this also provides the size checked next.
        EXPECT_TRUE(picture.LoadFromData(data.data(), data.size())) << name;
        if (AnsiString(name).rfind("Command", 0) == 0) {
            EXPECT_LE(picture.Width(), 21) << name << " must fit a 23 x 23 button";
            EXPECT_LE(picture.Height(), 21) << name;
        }
    }
    EXPECT_TRUE(FindResourceData("missing.png").empty());
    EXPECT_TRUE(FindResourceData("commandup.png").empty()) << "names are exact";
}

} // namespace
