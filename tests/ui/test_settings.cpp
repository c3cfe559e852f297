// The settings file beside the program, through the real window: hand-written files loaded
// at the first tick and the file that destroying the window writes, read back byte for byte.
#include "DataProtection.h"
#include "DrivingSupport.h"
#include "FileSupport.h"
#include "IniFiles.h"
#include "TestSupport.h"
#include "WebHarness.h"
#include "WinSock.h"

#include <QByteArray>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The key lines of one section, in file order (lines end in CR LF).
Pairs SectionOf(const std::string& file, const std::string& section) {
    // Repeated keys stay as separate pairs, so a caller can count them. If the section header
    // occurs twice, the lines of both parts are collected.
    Pairs keys;
    bool inside = false;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        // std::getline removes just the LF. A CR left at the end would become part of the value
        // and would keep a header line from matching the comparison below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A header line closes the section before it, whatever its name. The comparison is exact,
        // letter case included, so "[settings]" does not count as "Settings".
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        // The split is at the first equals sign, so "a=b=c" gives the key "a" with the value
        // "b=c". A line without one, such as a blank line, is passed over.
        const auto equals = line.find('=');
        if (inside && equals != std::string::npos)
            keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return keys;
}

// Takes two digits at a time and drops an odd one at the end: "123" gives the single byte 0x12.
// std::stoi throws when a pair does not begin with a number, so the text must be known to be hex
// before it comes here.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty string from
    // wrapping round to a huge unsigned bound.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Gives two upper-case digits for a byte, with the leading zero kept: 0x0A becomes "0A". The case
// matters, because the results are compared as text with what the window saves.
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The loop variable is unsigned so that bytes from 0x80 up stay positive. As a signed char,
    // 0xA0 would be -96, and the shift would give an index before the start of the digits.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0F];
    }
    return hex;
}

// Each test has a folder of its own for the program's path, and so its own settings file.
class WindowSettings : public ::testing::Test {
protected:
    // The application object has to exist before its path can be read or changed. The old path is
    // kept first, because the object is shared with tests that run later in the same process.
    void SetUp() override {
        EnsureApplication();
        exeName_ = Application->ExeName();
        Application->SetExeNameForTesting(dir.File("orbiton"));
    }
    // Also runs after a failed ASSERT has left a test early, so it undoes whatever the test may
    // have left set. The window is closed first: that save must still go to this test's folder,
    // not to the path restored at the end.
    void TearDown() override {
        Close();
        SetWSAStartupFailure(0);
        SetIniWriteFailureForTesting(-1);
        Application->SetExeNameForTesting(exeName_);
    }

    std::string IniPath() const { return dir.File("orbiton.ini"); }
    // Puts the section header in front; the caller ends each line with CR LF itself.
    void WriteSettings(const std::string& lines) { WriteBytes(IniPath(), "[Settings]\r\n" + lines); }

    // Created and loaded as at start, but not yet shown when hooks are set in between.
    void Create() {
        form = new TFormOrbiton(Application);
        form->AfterConstruction();
    }
    // Creates and loads in one go. A test that needs to measure, hook or change something between
    // the two steps calls them itself.
    void Open() {
        Create();
        LoadSettingsAsAtStart(form);
    }
    // Destroying the window saves the settings.
    void Close() {
        // Without a window this does nothing, so TearDown can call it again after a test that has
        // already closed its own.
        if (form != nullptr)
            form->Free();
        // Cleared so that a second call does not free the same window twice. References and
        // pointers into the window are dead from here on.
        form = nullptr;
    }
    // Reads the file afresh at each call. The window's values are there after Close, not while it
    // is still open.
    Pairs Saved() const { return SectionOf(ReadBytes(IniPath()), "Settings"); }
    // Returns the first match, with the key's letter case compared exactly. The marker for a
    // missing key keeps it apart from a key that is there with an empty value.
    std::string SavedValue(const std::string& key) const {
        for (const auto& [k, v] : Saved())
            if (k == key)
                return v;
        return "<absent>";
    }
    // A reference into the window's own array, good for reading and for changing a command, but
    // not beyond Close.
    TCustomCommand& Command(int i) { return TFormOrbitonTest::CustomCommands(form)[i]; }
    // Where the window's frame is on the screen.
    std::pair<int, int> Place() const {
        // frameGeometry includes the title bar and borders, so this is the outer corner and not
        // that of the client area.
        const QRect frame = form->Widget()->frameGeometry();
        return {frame.x(), frame.y()};
    }

    // Destroyed after TearDown, so the last save still has its folder.
    TTempDir dir;
    // Null while no window is open. Create overwrites it without a look, so a test closes one
    // window before it opens the next.
    TFormOrbiton* form = nullptr;

private:
    // The program's path from before the test, put back by TearDown.
    std::string exeName_;
};

// The folder is new, so there is no settings file at all. The controls are checked one by one
// first, then the whole saved text, which also fixes the order of the keys.
TEST_F(WindowSettings, NoFileGivesEveryDefaultAndTheSaveWritesEveryKeyInOrder) {
    Create();
    // The outer size when the keys are read: the frame is not known before the first show.
    const int width = form->Width(), height = form->Height();
    LoadSettingsAsAtStart(form);
    // The place of the frame means nothing for a window that was not shown, so the test stops here
    // if it is hidden.
    ASSERT_TRUE(form->Visible());
    // Half of the free space on each side, in whole pixels: a window 801 wide on a screen 1920
    // wide starts at 559.
    EXPECT_EQ(Place(), std::make_pair((Screen->Width() - width) / 2, (Screen->Height() - height) / 2))
        << "centred on the screen";
    EXPECT_EQ(form->ComboBoxPort->Text(), "COM1");
    EXPECT_EQ(form->ComboBoxSpeed->Text(), "2400");
    EXPECT_EQ(form->EditRemoteHost->Text(), "");
    EXPECT_EQ(form->EditRemotePort->Text(), "8000");
    EXPECT_EQ(form->EditCustomPresetN->Text(), "16");
    EXPECT_EQ(form->ButtonCustomPresetN->Caption(), "16");
    EXPECT_EQ(form->EditID->Text(), "1");
    EXPECT_EQ(form->EditSpeed->Text(), "30");
    EXPECT_FALSE(form->CheckBoxShowCmd->Checked());
    EXPECT_TRUE(form->CheckBoxDoubleStopCmd->Checked());
    EXPECT_EQ(form->ComboBoxProtocol->ItemIndex(), 0);
    EXPECT_EQ(form->PageControlTop->ActivePage(), form->TabSheetPTZDriver);
    EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    EXPECT_EQ(form->EditLocalPort->Text(), "80");
    EXPECT_FALSE(form->CheckBoxAuthenticate->Checked());
    EXPECT_EQ(form->EditAuthUser->Text(), "");
    EXPECT_EQ(form->EditAuthPass->Text(), "");
    EXPECT_EQ(form->ComboBoxLocalAddress->Text(), "0.0.0.0");
    EXPECT_FALSE(form->CheckBoxServer->Checked());
    // Compares the commands with the window's own default tables, and the buttons with the
    // commands.
    for (int i = 0; i < CustomCommandCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Command(i).Type, ctGotoPreset);
        EXPECT_EQ(Command(i).Caption, TFormOrbitonTest::DefaultCommandCaptions(form)[i]);
        EXPECT_EQ(TFormOrbitonTest::CustomCommandButtons(form)[i]->Caption(), Command(i).Caption);
        EXPECT_EQ(Command(i).PresetID, TFormOrbitonTest::DefaultCommandPresetIDs(form)[i]);
        EXPECT_EQ(Command(i).Size, 0);
    }
    // Literal values from both ends of the list, since the loop above would also pass if a table
    // and the commands changed together.
    EXPECT_EQ(Command(0).Caption, "Menu");
    EXPECT_EQ(Command(16).PresetID, 134);
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsSerial);
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), dir.File("orbiton.macro"));
    EXPECT_FALSE(form->CheckBoxMacroLoop->Checked());

    // Taken before Close, which frees the window. The numbers depend on the screen, so they cannot
    // be written into the expected text as constants.
    const int left = form->Left(), top = form->Top();
    Close();
    // The first 19 keys, in the order of the save. Texts without a value still get their line,
    // with nothing after the equals sign.
    std::string expected = "[Settings]\r\nLeft=" + std::to_string(left) + "\r\nTop=" + std::to_string(top) +
                           "\r\nPort=COM1\r\nPortSpeed=2400\r\nRemoteHost=\r\nRemotePort=8000\r\n"
                           "CustomPresetN=16\r\nID=1\r\nPTZSpeed=30\r\nShowCmd=0\r\nDoubleStop=1\r\n"
                           "Protocol=0\r\nPageControlTopPageIndex=0\r\nServerHTTPLocalPort=80\r\n"
                           "Authenticate=0\r\nAuthenticateUser=\r\nAuthenticatePass=\r\n"
                           "ServerHTTPLocalAddress=0.0.0.0\r\nServerHTTP=0\r\n";
    // Parallel to the preset numbers below: entry 8 is "Start" with preset 52. They are written
    // out here because the window and its tables are gone by now. Both lists need an entry for
    // each command, as the loop indexes them without a check.
    const char* const captions[] = {"Menu",     "PTZ 1",    "PTZ 2",    "PTZ 3",    "Speed",    "Vector 1",
                                    "Vector 2", "Vector 3", "Start",    "Vector 4", "Vector 5", "Vector 6",
                                    "End",      "Pattern1", "Pattern2", "Pattern3", "Pattern4"};
    const int presets[] = {90, 80, 81, 82, 51, 83, 84, 85, 52, 86, 87, 88, 53, 131, 132, 133, 134};
    // Four lines for a command, kept together. Command 0 gives CustomCommandType0=1,
    // CustomCommandCaption0=Menu, CustomCommandPresetID0=90 and an empty CustomCommandBytes0.
    for (int i = 0; i < CustomCommandCount; ++i) {
        const std::string n = std::to_string(i);
        expected += "CustomCommandType" + n + "=1\r\nCustomCommandCaption" + n + "=" + captions[i] +
                    "\r\nCustomCommandPresetID" + n + "=" + std::to_string(presets[i]) +
                    "\r\nCustomCommandBytes" + n + "=\r\n";
    }
    expected +=
        "SocketMode=0\r\nConnected=0\r\nMacroFile=" + dir.File("orbiton.macro") + "\r\nMacroLoop=0\r\n";
    // Compares the whole file, so a changed order, a different line end or one extra byte fails
    // too.
    EXPECT_EQ(ReadBytes(IniPath()), expected);
}

// One key (or a few) in the file: what the controls show, and what the next save writes.
TEST_F(WindowSettings, SingleValuesAreReadByTheirKindAndSavedFromTheControls) {
    // Lines go under the section header, Check looks at the open window, and Written is compared
    // with the file after it has closed.
    struct Case {
        const char* Lines;
        // The window comes in as an argument because each round makes a new one.
        std::function<void(TFormOrbiton*)> Check;
        // Just the keys a case is about. The list is empty where the case makes no statement about
        // the save.
        Pairs Written;
    };
    // An empty value is not the same as an absent key. "ID=" leaves the field empty although the
    // default is 1, while "Protocol=", which is read as a number, falls back to its default of 0.
    const Case cases[] = {
        {"ID=\r\n", [](TFormOrbiton* f) { EXPECT_EQ(f->EditID->Text(), ""); }, {{"ID", ""}}},
        {"Protocol=\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(f->ComboBoxProtocol->ItemIndex(), 0); },
         {{"Protocol", "0"}}},
        {"PortSpeed=300\r\n",
         [](TFormOrbiton* f) {
             // A speed that is not in the list selects nothing. The box then has no text, so the
             // save writes an empty value and the 300 is gone.
             EXPECT_EQ(f->ComboBoxSpeed->ItemIndex(), -1);
             EXPECT_EQ(f->ComboBoxSpeed->Text(), "");
         },
         {{"PortSpeed", ""}}},
        {"PortSpeed=19200\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(f->ComboBoxSpeed->Text(), "19200"); },
         {{"PortSpeed", "19200"}}},
        // Pelco-D is framed only when its item is selected.
        {"Protocol=2\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->ComboBoxProtocol->ItemIndex(), -1);
             EXPECT_FALSE(f->IsPelcoD());
         },
         {{"Protocol", "-1"}}},
        {"Protocol=0x1\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(f->ComboBoxProtocol->ItemIndex(), 1); },
         {{"Protocol", "1"}}},
        // Out of range: the driver page, and the keys after it are still read.
        {"PageControlTopPageIndex=7\r\nMacroLoop=1\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->PageControlTop->ActivePage(), f->TabSheetPTZDriver);
             EXPECT_TRUE(f->CheckBoxMacroLoop->Checked());
         },
         {{"PageControlTopPageIndex", "0"}, {"MacroLoop", "1"}}},
        {"PageControlTopPageIndex=-1\r\nMacroLoop=1\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->PageControlTop->ActivePage(), f->TabSheetPTZDriver);
             EXPECT_TRUE(f->CheckBoxMacroLoop->Checked());
         },
         {{"PageControlTopPageIndex", "0"}, {"MacroLoop", "1"}}},
        // Selected from code: the loader runs the page's handler itself.
        {"PageControlTopPageIndex=2\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->PageControlTop->ActivePage(), f->TabSheetAbout);
             // The height and the hidden lower pages show that the handler ran; the active page
             // alone would not.
             EXPECT_EQ(f->ClientHeight(), 318);
             EXPECT_FALSE(f->PageControlBottom->Visible());
         },
         {{"PageControlTopPageIndex", "2"}}},
        {"SocketMode=5\r\n",
         [](TFormOrbiton* f) {
             // A mode that is not known falls back to the serial page, and the next save writes 0
             // in place of the 5.
             EXPECT_EQ(f->PageControlPortSettings->ActivePage(), f->TabSheetPortSettingsSerial);
         },
         {{"SocketMode", "0"}}},
        {"SocketMode=1\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->PageControlPortSettings->ActivePage(), f->TabSheetPortSettingsTCP);
             // With the socket library at hand the box can be used on the TCP page; the test with
             // a failed start of the library shows the opposite for the same key.
             EXPECT_TRUE(f->CheckBoxConnect->Enabled());
         },
         {{"SocketMode", "1"}}},
        {"Left=3000\r\nTop=-20\r\n",
         [](TFormOrbiton* f) {
             // The frame is read through the argument, since this lambda captures nothing and
             // cannot reach the fixture's own helper.
             const QRect frame = f->Widget()->frameGeometry();
             EXPECT_EQ(frame.x(), 3000) << "no test against the screen";
             EXPECT_EQ(frame.y(), -20);
         },
         {}},
        {"ShowCmd=2\r\nDoubleStop=0\r\n",
         [](TFormOrbiton* f) {
             // A 2 ticks the box just as a 1 does, and the save writes it back as 1. The other key
             // is set to 0 because its default is ticked, so a 1 there would prove nothing.
             EXPECT_TRUE(f->CheckBoxShowCmd->Checked());
             EXPECT_FALSE(f->CheckBoxDoubleStopCmd->Checked());
         },
         {{"ShowCmd", "1"}, {"DoubleStop", "0"}}},
        {"DoubleStop=tak\r\n",
         [](TFormOrbiton* f) { EXPECT_TRUE(f->CheckBoxDoubleStopCmd->Checked()); },
         {{"DoubleStop", "1"}}},
        // The field's change handler runs: the value is limited and reaches the button.
        {"CustomPresetN=300\r\n",
         [](TFormOrbiton* f) {
             EXPECT_EQ(f->EditCustomPresetN->Text(), "255");
             EXPECT_EQ(f->ButtonCustomPresetN->Caption(), "255");
         },
         {{"CustomPresetN", "255"}}},
        {"ServerHTTPLocalAddress=127.0.0.1\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(f->ComboBoxLocalAddress->Text(), "127.0.0.1"); },
         {{"ServerHTTPLocalAddress", "127.0.0.1"}}},
        {"ServerHTTPLocalAddress=127.0.0.2\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(f->ComboBoxLocalAddress->ItemIndex(), -1); },
         {{"ServerHTTPLocalAddress", ""}}},
        {"PTZSpeed= 0x20 \r\nRemoteHost=\"127.0.0.1\"\r\n",
         [](TFormOrbiton* f) {
             // A text field keeps "0x20" as it was typed, whereas the protocol key above turns
             // "0x1" into the number 1.
             EXPECT_EQ(f->EditSpeed->Text(), "0x20") << "text is taken as it is, trimmed";
             // The quotes around the value are dropped on reading, and the save does not put them
             // back.
             EXPECT_EQ(f->EditRemoteHost->Text(), "127.0.0.1");
         },
         {{"PTZSpeed", "0x20"}, {"RemoteHost", "127.0.0.1"}}},
        {"MacroFile=/nowhere/kamera.macro\r\n",
         [](TFormOrbiton* f) { EXPECT_EQ(TFormOrbitonTest::MacroFileName(f), "/nowhere/kamera.macro"); },
         {{"MacroFile", "/nowhere/kamera.macro"}}},
    };
    // Each round starts from a file with that case's lines alone and from a new window, so a value
    // from one case cannot help the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteSettings(c.Lines);
        Open();
        // Has to run before Close, which saves the controls and then leaves no window to look at.
        c.Check(form);
        Close();
        for (const auto& [key, value] : c.Written)
            EXPECT_EQ(SavedValue(key), value) << key;
        // 19 general keys, four for each command and four at the end: with 17 commands that is 91.
        // SectionOf does not merge repeated keys, so one written twice would raise the count.
        EXPECT_EQ(Saved().size(), 19u + 4u * CustomCommandCount + 4u) << "every key, once";
    }
}

TEST_F(WindowSettings, SectionAndKeyNamesMatchWithoutLetterCase) {
    // Neither the section nor the keys are spelled as the save spells them.
    WriteBytes(IniPath(), "[settings]\r\nid=5\r\nPORT=COM3\r\n");
    Open();
    EXPECT_EQ(form->EditID->Text(), "5");
    EXPECT_EQ(form->ComboBoxPort->Text(), "COM3");
    Close();
    const std::string file = ReadBytes(IniPath());
    EXPECT_EQ(file.find("[settings]"), std::string::npos) << "erased with its keys";
    // SavedValue compares names exactly, so finding the key shows that the section and the key
    // were rewritten in the program's own spelling.
    EXPECT_EQ(SavedValue("ID"), "5");
}

// The byte list of command 5: pairs decoded from the start, at most 12 kept.
TEST_F(WindowSettings, UserCommandBytesAreCountedByPairsAndCutToTwelve) {
    // The first text is 30 pairs, 00 to 1D, so the cut after 12 shows which bytes survive. The
    // second has 260 pairs, more than eight bits can count: cut to eight bits before the limit is
    // applied, the count would be 4 and not 12.
    std::string pairs30, pairs260;
    for (int i = 0; i < 30; ++i)
        pairs30 += ToHex(std::string(1, static_cast<char>(i)));
    for (int i = 0; i < 260; ++i)
        pairs260 += "Ab";
    const std::string first12 = "000102030405060708090A0B";
    // Value is the text in the file, Bytes what the command should hold after loading, and Written
    // the same bytes as the save spells them, in upper case.
    struct Case {
        std::string Value;
        std::vector<int> Bytes;
        std::string Written;
    } cases[] = {
        {"a0FF", {0xA0, 0xFF}, "A0FF"},
        {"123", {0x12}, "12"},
        {pairs30, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, first12},
        {pairs260, std::vector<int>(12, 0xAB), "ABABABABABABABABABABABAB"},
        // Decoding stops at the bad pair; every pair still counts.
        {"01zz0304", {0x01, 0, 0, 0}, "01000000"},
        {"", {}, ""},
    };
    // In "01zz0304" four pairs are counted but only the first is decoded. The command has size 4
    // with the bytes 01 00 00 00, and the save writes "01000000".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value.substr(0, 40));
        // Type 0 makes command 5 a user command, the kind that carries bytes; the default is a
        // preset.
        WriteSettings("CustomCommandType5=0\r\nCustomCommandBytes5=" + c.Value + "\r\n");
        Open();
        const TCustomCommand& command = Command(5);
        EXPECT_EQ(command.Type, ctUserCommand);
        ASSERT_EQ(command.Size, c.Bytes.size());
        // Goes over the whole array, not just the used part: the bytes after the command's size
        // have to be zero.
        for (std::size_t i = 0; i < CustomCommandMaxBytes; ++i)
            EXPECT_EQ(command.Bytes[i], i < c.Bytes.size() ? c.Bytes[i] : 0) << i;
        EXPECT_EQ(Command(4).Size, 0) << "an absent key gives no bytes";
        Close();
        EXPECT_EQ(SavedValue("CustomCommandBytes5"), c.Written);
        EXPECT_EQ(SavedValue("CustomCommandBytes4"), "");
    }
}

// 257 is 0x101 and leaves 1, and 300 is 0x12C and leaves 0x2C, which is 44. The cut values are
// also what the next save writes.
TEST_F(WindowSettings, UserCommandNumbersKeepTheirLowEightBits) {
    WriteSettings("CustomCommandType3=257\r\nCustomCommandPresetID3=300\r\nCustomCommandCaption3=\r\n"
                  "CustomCommandPresetID4=x\r\n");
    Open();
    EXPECT_EQ(Command(3).Type, 1);
    EXPECT_EQ(Command(3).PresetID, 44);
    // A caption that is present but empty is taken as it is; the default caption is for an absent
    // key.
    EXPECT_EQ(Command(3).Caption, "");
    EXPECT_EQ(TFormOrbitonTest::CustomCommandButtons(form)[3]->Caption(), "");
    EXPECT_EQ(Command(4).PresetID, 51) << "not a number: the default";
    Close();
    EXPECT_EQ(SavedValue("CustomCommandType3"), "1");
    EXPECT_EQ(SavedValue("CustomCommandPresetID3"), "44");
    EXPECT_EQ(SavedValue("CustomCommandCaption3"), "");
}

// Old keys are a caption and a number for each preset. When they are there, they decide for all
// the commands, also for those that have no old key of their own.
TEST_F(WindowSettings, TheOlderLayoutIsReadAloneAndConvertedAtTheNextSave) {
    std::string lines = "CustomPresetCaption0=Brama\r\nCustomPresetNumber0=7\r\n"
                        "CustomPresetCaption1=Parking\r\nCustomPresetNumber1=300\r\n"
                        // The current layout beside it is not read.
                        "CustomCommandType0=0\r\nCustomCommandCaption0=Nowe\r\nCustomCommandBytes0=0102\r\n";
    WriteSettings(lines);
    Open();
    EXPECT_EQ(Command(0).Caption, "Brama");
    EXPECT_EQ(Command(0).PresetID, 7);
    EXPECT_EQ(Command(1).Caption, "Parking");
    // The old number is cut to eight bits like the new one: 300 becomes 44.
    EXPECT_EQ(Command(1).PresetID, 44);
    for (int i = 0; i < CustomCommandCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Command(i).Type, ctGotoPreset);
        EXPECT_EQ(TFormOrbitonTest::CustomCommandButtons(form)[i]->Caption(), Command(i).Caption);
        // The size is the full twelve bytes although these are preset commands, and that is why
        // the save further down writes twelve zero bytes for them.
        EXPECT_EQ(Command(i).Size, CustomCommandMaxBytes) << "as the reset command";
        // Just commands 0 and 1 have old keys in the file; the rest must show their defaults.
        if (i >= 2) {
            EXPECT_EQ(Command(i).Caption, TFormOrbitonTest::DefaultCommandCaptions(form)[i]);
            EXPECT_EQ(Command(i).PresetID, TFormOrbitonTest::DefaultCommandPresetIDs(form)[i]);
        }
    }
    Close();
    // rfind from position 0 tests whether the key begins with the prefix. CustomPresetN begins the
    // same way but belongs to the current layout, so it is let through.
    for (const auto& [key, value] : Saved())
        EXPECT_FALSE(key.rfind("CustomPreset", 0) == 0 && key != "CustomPresetN") << key;
    EXPECT_EQ(SavedValue("CustomCommandCaption0"), "Brama");
    EXPECT_EQ(SavedValue("CustomCommandType0"), "1");
    EXPECT_EQ(SavedValue("CustomCommandPresetID1"), "44");
    // Twelve zero bytes at two digits each give 24 zeros.
    EXPECT_EQ(SavedValue("CustomCommandBytes0"), std::string(24, '0'));

    // Only the current layout from now on.
    Open();
    // The old keys are gone from the file, so these values now come from the converted ones.
    EXPECT_EQ(Command(0).Caption, "Brama");
    EXPECT_EQ(Command(1).PresetID, 44);
}

TEST_F(WindowSettings, OtherSectionsStayAndUnlistedKeysOfTheSectionGo) {
    WriteBytes(IniPath(),
               "; zapisane ręcznie\r\n[Inne]\r\nklucz=wartość\r\n\r\n[Settings]\r\nNieznany=1\r\nID=3\r\n"
               "[Koniec]\r\nx=y\r\n");
    Open();
    EXPECT_EQ(form->EditID->Text(), "3");
    Close();
    const std::string file = ReadBytes(IniPath());
    // rfind at position 0 means the file must begin with this text: the comment line, the other
    // section and the blank line after it stay unchanged and in front.
    EXPECT_EQ(file.rfind("; zapisane ręcznie\r\n[Inne]\r\nklucz=wartość\r\n\r\n", 0), 0u) << file;
    // The section after the settings is compared by its keys alone, wherever the save leaves it in
    // the file.
    EXPECT_EQ(SectionOf(file, "Koniec"), (Pairs{{"x", "y"}}));
    EXPECT_EQ(SavedValue("Nieznany"), "<absent>");
    EXPECT_EQ(SavedValue("ID"), "3");
}

// The file asks for both the server and the link, so either would come on if its switch were taken
// as usual.
TEST_F(WindowSettings, WithoutTheSocketLibraryTheServerKeysAreNotReadAndAreSavedFromTheControls) {
    WriteSettings(
        "ServerHTTPLocalAddress=127.0.0.1\r\nServerHTTPLocalPort=0\r\nServerHTTP=1\r\nSocketMode=1\r\n"
        "RemoteHost=127.0.0.1\r\nRemotePort=1\r\nConnected=1\r\nMacroLoop=1\r\n");
    // The failure is in force while the window is created and lifted before the load. What counts
    // is therefore what the window found at its creation, not the state of the library when the
    // keys are read.
    SetWSAStartupFailure(WSASYSNOTREADY);
    Create();
    SetWSAStartupFailure(0);
    LoadSettingsAsAtStart(form);
    EXPECT_FALSE(form->CheckBoxServer->Checked());
    EXPECT_EQ(form->ComboBoxLocalAddress->Text(), "");
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsTCP);
    EXPECT_FALSE(form->CheckBoxConnect->Enabled());
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_TRUE(form->CheckBoxMacroLoop->Checked()) << "the keys after them are read";
    // The log must not hold this text in any line, which would mean that a start of the server was
    // tried.
    for (int i = 0; i < form->Memo->Lines()->Count(); ++i)
        EXPECT_EQ(form->Memo->Lines()->Get(i).find("Aktywacja serwera"), std::string::npos)
            << form->Memo->Lines()->Get(i);
    Close();
    // The file had 1 here. The save takes the state of the controls, so a run without the library
    // leaves the switches off for the next start too.
    EXPECT_EQ(SavedValue("ServerHTTP"), "0");
    EXPECT_EQ(SavedValue("ServerHTTPLocalAddress"), "");
    EXPECT_EQ(SavedValue("ServerHTTPLocalPort"), "0");
    EXPECT_EQ(SavedValue("Connected"), "0");
    EXPECT_EQ(SavedValue("SocketMode"), "1");
}

TEST_F(WindowSettings, ThePasswordIsStoredSealedForThisUserOnly) {
    // Sealed under another user's key: another configuration folder.
    std::string foreign;
    {
        // The change of folder ends with this block, so the windows below use this test's own key,
        // which cannot open the value sealed here.
        TTempDir other;
        TScopedEnv config("XDG_CONFIG_HOME", other.Path());
        ASSERT_TRUE(ProtectData("obce", foreign));
    }
    const std::string foreignHex = ToHex(foreign);
    struct Case {
        // Stored goes into the file, and Password is what the field should show. For the other
        // user's value the two are the same, as the hex text itself is taken as the password.
        std::string Stored;
        std::string Password;
        bool Kept; // written back byte for byte
    } cases[] = {
        {"tajne hasło", "tajne hasło", false}, // written without protection
        {"ABCD12", "ABCD12", false},           // hex pairs, yet nothing sealed
        {"abc", "abc", false},                 // odd length
        {foreignHex, foreignHex, true},        // another user's: taken in clear, left alone
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored.substr(0, 40));
        WriteSettings("AuthenticatePass=" + c.Stored + "\r\n");
        Open();
        EXPECT_EQ(form->EditAuthPass->Text(), c.Password);
        Close();
        const std::string written = SavedValue("AuthenticatePass");
        // These two are written back as they stood. An empty password stays empty and is not
        // sealed.
        if (c.Kept) {
            EXPECT_EQ(written, c.Stored);
            continue;
        }
        // Nothing but upper-case hex digits may be there. This also has to hold before FromHex
        // below, which does not accept other text.
        EXPECT_EQ(written.find_first_not_of("0123456789ABCDEF"), std::string::npos) << written;
        EXPECT_EQ(ReadBytes(IniPath()).find(c.Password), std::string::npos) << "never in clear";
        AnsiString opened;
        // Opened here without the window, to show that the saved value really is the password
        // sealed with this user's key.
        ASSERT_TRUE(UnprotectData(FromHex(written), opened));
        EXPECT_EQ(opened, c.Password);

        // The sealed form reads back as the password, and goes back as it was while the
        // field is left alone.
        Open();
        EXPECT_EQ(form->EditAuthPass->Text(), c.Password);
        Close();
        EXPECT_EQ(SavedValue("AuthenticatePass"), written);
    }
}

// A sealed value the file held stays byte for byte while the field holds what was loaded
// from it, opened or not, whatever key the end has: none to be had, a damaged one, or a new
// one made where the start found none. A password that cannot be sealed is neither stored in
// clear nor dropped to an empty value (which would let in "user:"): the file gets a value that
// no login matches.
TEST_F(WindowSettings, AnUntouchedSealedPasswordStaysAndNoneLeavesAWayInTheOperatorDidNotSet) {
    // Holds the raw sealed bytes first and their hex form two lines on, which is the form the
    // settings file uses.
    std::string sealedHex;
    ASSERT_TRUE(ProtectData("tajne", sealedHex));
    sealedHex = ToHex(sealedHex);
    // A regular file to be named as the configuration folder: no folder or key can be made below
    // it.
    WriteBytes(dir.File("plain"), "x");
    TTempDir damaged;
    // A key file is there, but its content is not a usable key. This differs from having none,
    // where a new one could be made.
    std::filesystem::create_directory(damaged.File("orbiton"));
    WriteBytes(damaged.File("orbiton/data-protection.key"), "too short");
    TTempDir another; // no key until a save makes one
    // The last three cases share the folder for a new key, so a key made in one of them is already
    // there for the next.
    const std::string noKey = dir.File("plain"), badKey = damaged.Path(), newKey = another.Path();
    // StartConfig holds while the window loads and EndConfig while it saves, so the key can change
    // or vanish in between.
    struct Case {
        const char* What;
        std::string Stored;
        std::string StartConfig; // empty: this test's own key, at hand
        std::string EndConfig;
        std::string Typed;       // empty: the field left as loaded
        bool KeepsStored;
    } cases[] = {
        {"in clear, no key can be made", "tajne", "", noKey, "", false},
        {"in clear as hex pairs, no key can be made", "ABCD12", "", noKey, "", false},
        {"sealed, no key can be made", sealedHex, "", noKey, "", true},
        {"in clear, the key damaged", "tajne", "", badKey, "", false},
        {"sealed, the key damaged", sealedHex, "", badKey, "", true},
        {"in clear, no key at the start either", "tajne", noKey, noKey, "", false},
        {"sealed, no key at the start either", sealedHex, noKey, noKey, "", true},
        {"sealed, the key damaged at the start too", sealedHex, badKey, badKey, "", true},
        {"sealed, a new one typed, no key can be made", sealedHex, "", noKey, "nowe hasło", false},
        {"sealed and not opened, a new one typed", sealedHex, noKey, noKey, "nowe hasło", false},
        {"sealed, a new one typed, the key damaged", sealedHex, "", badKey, "nowe hasło", false},
        {"sealed, another key made at the end", sealedHex, "", newKey, "", true},
        {"sealed and not opened, another key made at the end", sealedHex, newKey, newKey, "", true},
        {"sealed and not opened, a new one typed, another key", sealedHex, newKey, newKey, "nowe hasło",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteSettings("Authenticate=1\r\nAuthenticateUser=operator\r\nAuthenticatePass=" + c.Stored + "\r\n");
        {
            // Set only when the case names a folder; otherwise the load uses the test's own key.
            // The block ends the change before the one for the save is made.
            std::optional<TScopedEnv> config;
            if (!c.StartConfig.empty())
                config.emplace("XDG_CONFIG_HOME", c.StartConfig);
            Open();
        }
        if (!c.Typed.empty())
            form->EditAuthPass->SetText(c.Typed);
        // Read while the window still exists. It may be the opened password, the hex text of a
        // value that could not be opened, or what was typed just now.
        const std::string password = form->EditAuthPass->Text();
        // An empty password would be found at position 0 of any text, and the search of the saved
        // file below would say nothing.
        ASSERT_FALSE(password.empty());
        {
            // Only the save runs under this folder. The windows opened further down have the
            // test's own key again.
            TScopedEnv config("XDG_CONFIG_HOME", c.EndConfig);
            Close();
        }
        const std::string written = SavedValue("AuthenticatePass");
        EXPECT_EQ(SavedValue("AuthenticateUser"), "operator");
        EXPECT_EQ(SavedValue("Authenticate"), "1");
        // These are the sealed values whose field was not touched. The key that made them is back
        // at this point, so they open even if this round could not open them.
        if (c.KeepsStored) {
            EXPECT_EQ(written, c.Stored);
            // And it still opens to the operator's password.
            Open();
            EXPECT_EQ(form->EditAuthPass->Text(), "tajne");
            Close();
            continue;
        }
        EXPECT_FALSE(written.empty()) << "an empty value lets in the user name alone";
        // For the cases in clear this also means that the plain text was not simply written back.
        EXPECT_NE(written, c.Stored) << "a typed password replaces the old one";
        EXPECT_EQ(ReadBytes(IniPath()).find(password), std::string::npos) << "never in clear";
        // Read back with a good key it is a password nobody was told.
        Open();
        EXPECT_FALSE(form->EditAuthPass->Text().empty());
        EXPECT_NE(form->EditAuthPass->Text(), password);
        // After a new password was typed, the old one must not come back either.
        EXPECT_NE(form->EditAuthPass->Text(), "tajne");
        Close();
    }
}

// The file holds the web login: only its owner may read it, whether the save makes it or
// replaces a file that every local user could read.
TEST_F(WindowSettings, TheSavedFileIsReadableByItsOwnerAlone) {
    // With this mask an ordinary new file would get mode 0644, so 0600 has to come from the save
    // itself and not from the mask of whoever runs the test.
    const mode_t old = umask(022);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a 0644 file" : "a new file");
        // Makes the first round start without a file and keeps the mode of one round out of the
        // other.
        std::filesystem::remove(IniPath());
        if (existed) {
            WriteSettings("Authenticate=1\r\nAuthenticateUser=operator\r\nAuthenticatePass=tajne\r\n");
            // Sets the mode outright, so the round does not depend on how the file was made.
            chmod(IniPath().c_str(), 0644);
        }
        Open();
        form->EditAuthPass->SetText("tajne");
        Close();
        EXPECT_EQ(ModeOf(IniPath()), 0600u);
        // Nothing else may be left in the folder, such as a second file with the login in it.
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"orbiton.ini"});
    }
    // The mask belongs to the whole process, so it goes back for the tests that follow.
    umask(old);
}

TEST_F(WindowSettings, ASaveThatCannotBeWrittenBreaksNothing) {
    // The program's folder is a regular file: nothing can be read or written there.
    WriteBytes(dir.File("plain"), "x");
    // A path that leads through a regular file cannot be opened by any user, whereas a folder made
    // read-only would not stop root.
    Application->SetExeNameForTesting(dir.File("plain") + "/orbiton");
    Open();
    // A file that cannot be read counts as no file: the default is shown.
    EXPECT_EQ(form->EditID->Text(), "1");
    form->EditID->SetText("9");
    // The save fails in here, and the window must still close without an exception reaching the
    // test.
    Close();
    // The file that blocks the path is unchanged, and the folder has gained nothing.
    EXPECT_EQ(ReadBytes(dir.File("plain")), "x");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"plain"});
}

// The window-level half of the file's atomic replacement; the platform tests kill a writer
// half-way. Here the new file runs out of room after 1 KiB.
TEST_F(WindowSettings, ASaveThatFailsHalfWayLeavesTheOldFileWhole) {
    // Much shorter than the limit set below, while a complete save is longer: the 17 commands
    // alone take well over 1024 bytes.
    const std::string old = "[Settings]\r\nID=9\r\nPort=COM4\r\n[Inne]\r\nk=v\r\n";
    WriteBytes(IniPath(), old);
    Open();
    form->EditID->SetText("10");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    const rlimit small{1024, saved.rlim_max};
    // By default this signal ends the process. When it is ignored, the write past the limit
    // returns an error that the save can deal with.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Close();
    // Limit and handler hold for the whole process, so both go back before anything else writes a
    // file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadBytes(IniPath()), old);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"orbiton.ini"}) << "no temporary file left";

    Open();
    // The typed 10 is lost with the failed save, and the old value is loaded again.
    EXPECT_EQ(form->EditID->Text(), "9");
    Close();
    EXPECT_EQ(SavedValue("ID"), "9");
}

// Memory running out half-way through the save, after the erase: the old file stays whole,
// the login in it, and the next start reads it as it was.
TEST_F(WindowSettings, ASaveCutShortByAnExceptionLeavesTheOldFileWhole) {
    // A sealed password in the old file lets the last part of the test show that the login still
    // works, not just that the bytes are there.
    std::string sealed;
    ASSERT_TRUE(ProtectData("tajne", sealed));
    const std::string old = "[Settings]\r\nID=9\r\nAuthenticate=1\r\nAuthenticateUser=operator\r\n"
                            "AuthenticatePass=" +
                            ToHex(sealed) + "\r\n";
    WriteBytes(IniPath(), old);
    Open();
    form->EditID->SetText("10");
    // The fourth key, PortSpeed, is the one that fails, long before the login would be written.
    SetIniWriteFailureForTesting(3); // Left, Top and Port get in
    Close();
    // Switched off before the next window opens, as its save at the end is meant to succeed.
    SetIniWriteFailureForTesting(-1);
    EXPECT_EQ(ReadBytes(IniPath()), old);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"orbiton.ini"}) << "no temporary file left";

    Open();
    EXPECT_EQ(form->EditID->Text(), "9");
    EXPECT_EQ(form->EditAuthPass->Text(), "tajne");
    Close();
}

// The second text is split after \xF3 because a hex escape takes in all the hex digits that follow
// it, and the "d" of the name would become part of the number.
TEST_F(WindowSettings, AWindows1250FileKeepsItsPolishTextsAndIsWrittenBackAsUtf8) {
    // "Kamera ąę" and "Łódź" in Windows-1250 bytes.
    WriteSettings("CustomCommandCaption3=Kamera \xB9\xEA\r\nAuthenticateUser=\xA3\xF3"
                  "d\x9F\r\n");
    Open();
    EXPECT_EQ(Command(3).Caption, "Kamera ąę");
    EXPECT_EQ(TFormOrbitonTest::CustomCommandButtons(form)[3]->Caption(), "Kamera ąę");
    EXPECT_EQ(form->EditAuthUser->Text(), "Łódź");
    Close();
    const std::string file = ReadBytes(IniPath());
    // The line ends on both sides are part of the search, so the whole line has to match and not
    // just a piece of it.
    EXPECT_NE(file.find("\r\nCustomCommandCaption3=Kamera ąę\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nAuthenticateUser=Łódź\r\n"), std::string::npos);
    // None of the letters used here has B9 among its UTF-8 bytes (ą is C4 85), so finding it would
    // mean a byte left unconverted.
    EXPECT_EQ(file.find('\xB9'), std::string::npos);
}

// A place read at start is saved where the window is, not a frame's width up and to the left
// of it, so the window does not creep at each run.
TEST_F(WindowSettings, APlaceReadAtStartIsSavedWhereTheWindowIs) {
    WriteSettings("Left=300\r\nTop=200\r\n");
    Open();
    // Left and Top are the outer corner of the frame. If the window is not there, the comparisons
    // after this would say nothing about the save.
    ASSERT_EQ(Place(), std::make_pair(300, 200));
    EXPECT_EQ(form->Left(), 300);
    EXPECT_EQ(form->Top(), 200);
    Close();
    EXPECT_EQ(SavedValue("Left"), "300");
    EXPECT_EQ(SavedValue("Top"), "200");
}

// Every control of the table set away from its default, saved and read into a new window.
// The server and link switches have a test of their own below.
TEST_F(WindowSettings, EveryValueComesBackThroughSaveAndLoad) {
    // The macro's name is not set through a control in this test. It comes from the file, goes
    // through a save and is checked in the second window.
    WriteSettings("MacroFile=" + dir.File("trasa.macro") + "\r\n");
    Open();
    form->SetLeft(123);
    form->SetTop(45);
    form->ComboBoxPort->SetText("COM7");
    form->ComboBoxSpeed->SetText("9600");
    form->EditRemoteHost->SetText("127.0.0.1");
    form->EditRemotePort->SetText("4001");
    form->EditCustomPresetN->SetText("200");
    form->EditID->SetText("7");
    form->EditSpeed->SetText("12");
    form->CheckBoxShowCmd->SetChecked(true);
    form->CheckBoxDoubleStopCmd->SetChecked(false);
    form->ComboBoxProtocol->SetItemIndex(1);
    form->PageControlTop->SetActivePage(form->TabSheetPelcoAnalyzer);
    form->EditLocalPort->SetText("8081");
    form->CheckBoxAuthenticate->SetChecked(true);
    form->EditAuthUser->SetText("operator");
    form->EditAuthPass->SetText("hasło ąę");
    form->ComboBoxLocalAddress->SetText("127.0.0.1");
    for (int i = 0; i < CustomCommandCount; ++i) {
        TCustomCommand& command = Command(i);
        // Type 1 is the default, so it is replaced by 0: commands 0 to 3 get 0, 0, 2 and 3, and
        // none is left as it was.
        command.Type = static_cast<TCustomCommandType>(i % 4 == 1 ? 0 : i % 4);
        command.Caption = "Polecenie ż" + IntToStr(i);
        // 200 to 216 fits in a byte and lies above the default numbers, the highest of which is
        // 134.
        command.PresetID = static_cast<std::uint8_t>(200 + i);
        // Covers each length from 0 to the full 12, then starts again at 0 with command 13.
        command.Size = static_cast<std::uint8_t>(i % 13);
        // All the bytes are filled, also those beyond the size. Command 5 begins with 81, and for
        // command 16 the sum passes 255 and wraps, so its first byte is 1.
        for (int j = 0; j < CustomCommandMaxBytes; ++j)
            command.Bytes[j] = static_cast<std::uint8_t>(i * 16 + j + 1);
    }
    form->PageControlPortSettings->SetActivePage(form->TabSheetPortSettingsTCP);
    form->CheckBoxMacroLoop->SetChecked(true);
    Close();
    // Looks for the readable part of the password; the file should hold its sealed form.
    EXPECT_EQ(ReadBytes(IniPath()).find("hasło"), std::string::npos);
    EXPECT_EQ(SavedValue("Left"), "123");
    EXPECT_EQ(SavedValue("Top"), "45");

    Open();
    EXPECT_EQ(Place(), std::make_pair(123, 45));
    EXPECT_EQ(form->ComboBoxPort->Text(), "COM7");
    EXPECT_EQ(form->ComboBoxSpeed->Text(), "9600");
    EXPECT_EQ(form->EditRemoteHost->Text(), "127.0.0.1");
    EXPECT_EQ(form->EditRemotePort->Text(), "4001");
    EXPECT_EQ(form->EditCustomPresetN->Text(), "200");
    // The button is not saved. Its text shows that loading the field also ran the field's change
    // handler.
    EXPECT_EQ(form->ButtonCustomPresetN->Caption(), "200");
    EXPECT_EQ(form->EditID->Text(), "7");
    EXPECT_EQ(form->EditSpeed->Text(), "12");
    EXPECT_TRUE(form->CheckBoxShowCmd->Checked());
    EXPECT_FALSE(form->CheckBoxDoubleStopCmd->Checked());
    EXPECT_EQ(form->ComboBoxProtocol->ItemIndex(), 1);
    EXPECT_EQ(form->PageControlTop->ActivePage(), form->TabSheetPelcoAnalyzer);
    // The height that goes with this page, as 318 goes with the last one.
    EXPECT_EQ(form->ClientHeight(), 363);
    EXPECT_EQ(form->EditLocalPort->Text(), "8081");
    EXPECT_TRUE(form->CheckBoxAuthenticate->Checked());
    EXPECT_TRUE(form->EditAuthUser->Enabled()) << "the box's click handler ran";
    EXPECT_EQ(form->EditAuthUser->Text(), "operator");
    EXPECT_EQ(form->EditAuthPass->Text(), "hasło ąę");
    EXPECT_EQ(form->ComboBoxLocalAddress->Text(), "127.0.0.1");
    EXPECT_FALSE(form->CheckBoxServer->Checked());
    for (int i = 0; i < CustomCommandCount; ++i) {
        SCOPED_TRACE(i);
        const TCustomCommand& command = Command(i);
        EXPECT_EQ(command.Type, i % 4 == 1 ? 0 : i % 4);
        EXPECT_EQ(command.Caption, "Polecenie ż" + IntToStr(i));
        EXPECT_EQ(TFormOrbitonTest::CustomCommandButtons(form)[i]->Caption(), command.Caption);
        EXPECT_EQ(command.PresetID, 200 + i);
        // The test stops here on a wrong size, because the loop below takes its bound from it.
        ASSERT_EQ(command.Size, i % 13);
        // Compares the used bytes alone, since those beyond the size are not in the file.
        for (int j = 0; j < command.Size; ++j)
            EXPECT_EQ(command.Bytes[j], static_cast<std::uint8_t>(i * 16 + j + 1)) << j;
    }
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsTCP);
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), dir.File("trasa.macro"));
    EXPECT_TRUE(form->CheckBoxMacroLoop->Checked());
}

// The server and the link were on at the last end: both are up before the window shows.
TEST_F(WindowSettings, TheServerAndTheLinkAreBackBeforeTheWindowIsShown) {
    // The other end of COM1, made before the load because that is when the port is opened.
    TPtyPort pty(1);
    // Port 0 lets the system choose a free one, so the test cannot clash with a server already
    // running. The number chosen is read from the field afterwards.
    WriteSettings(
        "Port=COM1\r\nPortSpeed=9600\r\nServerHTTPLocalAddress=127.0.0.1\r\nServerHTTPLocalPort=0\r\n"
        "ServerHTTP=1\r\nSocketMode=0\r\nConnected=1\r\n"
        // The credentials come before the server's start, which takes them.
        "Authenticate=1\r\nAuthenticateUser=operator\r\nAuthenticatePass=tajne\r\n");
    // Basic authentication sends "user:password" in Base64. The line brings its own CR LF, so a
    // request needs just one more to end its headers.
    const std::string login =
        "Authorization: Basic " + QByteArray("operator:tajne").toBase64().toStdString() + "\r\n";
    Create();
    // Filled in by the hooks during the load and checked after it, so that a failed check does not
    // break off the loading half-way.
    struct {
        bool Probed = false;
        bool Hidden = false;
        bool LinkOpen = false;
        THttpAnswer Page;
        THttpAnswer NoLogin;
        bool ProbedBeforeShow = false;
    } seen;
    // The link opens last of all that loading does; the probe runs right after it.
    const TNotifyEvent connect = form->CheckBoxConnect->OnClick;
    // Wraps the box's own handler and calls it first, so the link has been opened by the time the
    // probe looks.
    form->CheckBoxConnect->OnClick = [&, connect](TObject* sender) {
        connect(sender);
        // The first click is the one made by loading; later ones must not overwrite what was seen
        // then.
        if (seen.Probed)
            return;
        seen.Probed = true;
        // Asks both the form and the widget under it, since either could be visible before the
        // other says so.
        seen.Hidden = !form->Visible() && !form->Widget()->isVisible();
        seen.LinkOpen = TFormOrbitonTest::ComPort(form).IsOpen();
        const int port = StrToIntDef(form->EditLocalPort->Text(), 0);
        seen.Page = THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n" + login + "\r\n"));
        // The same request without a login. The refusal shows that the server had the credentials
        // from the moment it started.
        seen.NoLogin = THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n\r\n"));
    };
    // Notes whether the probe had already run when the window came up, which fixes the order of
    // the two.
    form->OnShow = [&](TObject*) { seen.ProbedBeforeShow = seen.Probed; };
    LoadSettingsAsAtStart(form);
    // If the hook never ran, the other results are just their initial values and not worth
    // checking.
    ASSERT_TRUE(seen.Probed) << "the link was never opened";
    EXPECT_TRUE(seen.ProbedBeforeShow);
    EXPECT_TRUE(seen.Hidden);
    EXPECT_TRUE(seen.LinkOpen);
    EXPECT_EQ(seen.Page.status, "HTTP/1.1 200 OK");
    EXPECT_NE(seen.Page.body.find("Orbiton 5.6"), std::string::npos);
    EXPECT_EQ(seen.NoLogin.status, "HTTP/1.1 401 Authorization Required");
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->CheckBoxServer->Checked());
    EXPECT_TRUE(form->CheckBoxConnect->Checked());

    // A web command reaches the camera: go to preset 5 of camera 1.
    const int port = StrToIntDef(form->EditLocalPort->Text(), 0);
    EXPECT_EQ(THttpAnswer::Parse(
                  Exchange(port, "GET /control.js?cmd=0&id=1&preset=5&pm=0 HTTP/1.1\r\n" + login + "\r\n"))
                  .body,
              "var qxCmd = 0;\r\n");
    // The frame may arrive in pieces, so each round asks for what is still missing of the 7 bytes.
    // Pump lets the window's events run in between, and the limit of 300 rounds ends the wait if
    // nothing comes.
    std::string frame;
    for (int i = 0; i < 300 && frame.size() < 7; ++i) {
        frame += pty.Receive(7 - frame.size(), 5);
        Pump(5);
    }
    // A Pelco-D frame is FF, address, two command bytes, two data bytes and the sum of the middle
    // five modulo 256. Preset 5 of camera 1 gives FF 01 00 07 00 05 0D.
    EXPECT_EQ(Hex(frame), Hex(PelcoD(1, 0x00, 0x07, 0x00, 0x05)));

    // The hooks refer to local variables of this test, so they are taken off and the box gets its
    // own handler back before the window goes.
    form->OnShow = nullptr;
    form->CheckBoxConnect->OnClick = connect;
    Close();
    EXPECT_EQ(SavedValue("ServerHTTP"), "1") << "saved before the server stops";
    EXPECT_EQ(SavedValue("Connected"), "1");
    // The port really used is saved, not the 0 that was in the file.
    EXPECT_EQ(SavedValue("ServerHTTPLocalPort"), IntToStr(port));
}

} // namespace
