// The web server switch of the page "Serwer HTTP": its log, the port and address rules, the
// address list, the enabling of the controls, the credentials' snapshot, the control page
// read at start, and the links of the About page and the web panel opened in the browser.
#include "AboutTexts.h"
#include "OrbitonTestAccess.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "Unittipsocket.h"
#include "WebHarness.h"

#include <QByteArray>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The log is compared line by line with these texts, so they must match the window's wording
// exactly. The last two are only beginnings: an address with port or a reason follows them.
const std::string Starting = "Aktywacja serwera HTTP...";
const std::string Stopped = "Serwer HTTP wyłączony.";
const std::string Listening = "Serwer HTTP nasłuchuje pod adresem: ";
const std::string Failed = "Błąd aktywacji serwera HTTP: ";

// The window reads "index.html" from the current directory.
class TScopedCwd {
public:
    // old_ is initialised before the body runs, so it holds the directory that was current before
    // the change.
    explicit TScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // The tests declare their TTempDir first and this object after it, so the old directory is
    // back before the temporary one is destroyed.
    ~TScopedCwd() { std::filesystem::current_path(old_); }
    TScopedCwd(const TScopedCwd&) = delete;
    TScopedCwd& operator=(const TScopedCwd&) = delete;

private:
    std::filesystem::path old_;
};

// A stand-in xdg-open early in PATH: each call appends its argument count and arguments as
// one line, so no browser starts and every address handed to the shell is seen.
class TOpenerRecord {
public:
    // The inner block closes the script before anything can run it; text still in the stream's
    // buffer would be missing, and a file open for writing cannot be executed.
    TOpenerRecord() {
        {
            std::ofstream script(dir_.File("xdg-open"));
            script << "#!/bin/sh\nprintf '%s\\n' \"$#|$*\" >> \"" << File() << "\"\n";
        }
        chmod(dir_.File("xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        path_ = std::make_unique<TScopedEnv>("PATH", dir_.Path() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    // The file is read anew at each call. Before the first opening it does not exist, and the
    // result is an empty list.
    Strings Lines() const {
        Strings lines;
        std::ifstream in(File());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The next address opened since the last call; "" when none came within ten seconds.
    std::string Next() {
        // 500 rounds of 20 ms make the ten seconds. The script runs in a process of its own, so
        // its line can come well after the click; Pump keeps the window's events going meanwhile.
        for (int i = 0; i < 500; ++i) {
            const Strings lines = Lines();
            // taken_ moves only when a line is returned, so a line that comes after a timeout is
            // still handed out by the next call.
            if (lines.size() > taken_)
                return lines[taken_++];
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::string();
    }

private:
    std::string File() const { return dir_.File("opened"); }
    TTempDir dir_;
    std::unique_ptr<TScopedEnv> path_;
    std::size_t taken_ = 0;
};

// Leaves the opening to the test, which can thus change the current directory first; ServerPage
// opens the window in SetUp.
class ServerWindow : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // Runs after a failed ASSERT too, so a window left open by a broken test does not reach the
    // next one.
    void TearDown() override { Close(); }

    // The pointer is overwritten without a look at its old value, so Close must come before a
    // second Open.
    void Open() {
        form = new TFormOrbiton(Application);
        form->AfterConstruction();
        LoadSettingsAsAtStart(form);
        form->Show();
        Pump();
    }
    // The null pointer makes a repeated call harmless: TearDown closes again after tests that have
    // closed the window themselves.
    void Close() {
        if (form != nullptr)
            form->Free();
        form = nullptr;
    }

    // The reference points into the open window's data; copy the text if it is needed after Close.
    const AnsiString& Page() { return TFormOrbitonTest::ClientData(form).Page; }

    void ClickTab(TPageControl* pages, TTabSheet* page) {
        QTabBar* bar = pages->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page->PageIndex()).center());
        Pump();
    }
    void ShowServerPage() {
        ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
        ClickTab(form->PageControlBottom, form->TabSheetServer);
    }
    // Picks the address and the port, then clicks "Włączony"; true when the server runs.
    bool ClickServer(const std::string& address, const std::string& port) {
        ShowServerPage();
        form->ComboBoxLocalAddress->SetText(address);
        form->EditLocalPort->SetText(port);
        // Even "abc" or "70000" must stay in the field as given, so that the start of the server,
        // not the field, has to deal with it.
        EXPECT_EQ(form->EditLocalPort->Text(), port);
        return ClickServer();
    }
    // The click toggles the switch, so the same call starts and stops the server. False means a
    // completed stop or a failed start. The page is shown again first because a failed start
    // brings the messages to the front.
    bool ClickServer() {
        ShowServerPage();
        Click(form->CheckBoxServer);
        Pump();
        return form->CheckBoxServer->Checked();
    }
    int ShownPort() const { return StrToIntDef(form->EditLocalPort->Text(), 0); }

    // Sends real key presses, so the field must be enabled. The ASSERT leaves only this helper;
    // the calling test goes on after a failure.
    void Type(TEdit* edit, const char* text) {
        edit->SetText("");
        QTest::keyClicks(edit->Widget(), text);
        ASSERT_EQ(edit->Text(), text);
    }

    std::vector<std::string> Log() const { return LogLines(form); }
    std::vector<std::string> LogFrom(std::size_t mark) const { return LogLinesFrom(form, mark); }
    std::size_t LogSize() const { return static_cast<std::size_t>(form->Memo->Lines()->Count()); }

    TFormOrbiton* form = nullptr;
};

class ServerPage : public ServerWindow {
protected:
    void SetUp() override {
        ServerWindow::SetUp();
        Open();
    }
};

// GET / from the running server; credentials "user:password" go as Basic authentication.
THttpAnswer GetPage(int port, const char* credentials = nullptr) {
    std::string request = "GET / HTTP/1.1\r\n";
    if (credentials != nullptr)
        request += "Authorization: Basic " + QByteArray(credentials).toBase64().toStdString() + "\r\n";
    // When the connection fails, Exchange gives an empty string and the parsed status is empty
    // too, so a comparison with OK or Unauthorized fails plainly.
    return THttpAnswer::Parse(Exchange(port, request + "\r\n"));
}

const std::string OK = "HTTP/1.1 200 OK";
const std::string Unauthorized = "HTTP/1.1 401 Authorization Required";

TEST_F(ServerPage, APortOutOfRangeOrNoNumberListensWhereTheSystemChoosesAndEveryStopIsLogged) {
    // "70000" lies above the highest port, 65535, and "-1" below the lowest; "" and "abc" are no
    // numbers. All of them must act like "0", and the field then shows the port really used.
    for (const char* text : {"0", "", "abc", "-1", "70000"}) {
        SCOPED_TRACE(text);
        const std::size_t mark = LogSize();
        ASSERT_TRUE(ClickServer("127.0.0.1", text));
        EXPECT_EQ(Screen->Cursor(), crDefault);
        const int port = ShownPort();
        EXPECT_GT(port, 0);
        EXPECT_LE(port, 65535);
        EXPECT_EQ(LogFrom(mark),
                  (Strings{"", Starting, Listening + "127.0.0.1:" + std::to_string(port) + "..."}));
        const THttpAnswer answer = GetPage(port);
        EXPECT_EQ(answer.status, OK);
        EXPECT_EQ(answer.body, Page());

        EXPECT_FALSE(ClickServer());
        // The start added three lines from mark on, so the stop's own lines begin at mark + 3.
        EXPECT_EQ(LogFrom(mark + 3), (Strings{"", Stopped}));
        EXPECT_FALSE(TRawClient(port).Connected()) << "the listening socket is closed";
    }
}

TEST_F(ServerPage, AFailedStartLogsTheReasonUnticksTheSwitchAndShowsTheMessages) {
    // A listener of the test's own holds a loopback port.
    TWebHarness holder;
    // The holder lives to the end of the test, so its port is still taken when the window tries to
    // bind it.
    ASSERT_TRUE(holder.Start());
    const struct {
        const char* Name;
        std::string Address;
        std::string Port;
        const char* Reason; // null: "?" or whatever code an earlier call left
    } cases[] = {
        {"port in use", "127.0.0.1", std::to_string(holder.Port()), std::strerror(EADDRINUSE)},
        {"no address chosen", "", "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t mark = LogSize();
        EXPECT_FALSE(ClickServer(c.Address, c.Port));
        const Strings log = LogFrom(mark);
        // An ASSERT, because the lines below index the log up to 4: an empty line, the start, the
        // reason, an empty line, the stop.
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[0], "");
        EXPECT_EQ(log[1], Starting);
        if (c.Reason != nullptr) {
            EXPECT_EQ(log[2], Failed + c.Reason);
        } else {
            // With position 0 rfind tries only the start of the line, so 0 means that the line
            // begins with Failed.
            EXPECT_EQ(log[2].rfind(Failed, 0), 0u) << log[2];
            EXPECT_GT(log[2].size(), Failed.size()) << "a reason is given";
        }
        EXPECT_EQ(log[3], "");
        EXPECT_EQ(log[4], Stopped);
        EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
        EXPECT_EQ(form->EditLocalPort->Text(), c.Port);
        for (TControl* control :
             std::initializer_list<TControl*>{form->ComboBoxLocalAddress, form->EditLocalPort,
                                              form->CheckBoxAuthenticate, form->CheckBoxServer})
            EXPECT_TRUE(control->Enabled()) << control->Name();
        EXPECT_FALSE(form->LabelPanelWWW->Enabled());
    }
}

TEST_F(ServerPage, TheAddressListIsRefilledOnDropDownAndKeepsTheChoice) {
    TStringList own;
    GetLocalAddresses(&own);
    // The two fixed addresses come first, then the machine's own in the order GetLocalAddresses
    // gives them.
    Strings expected{"0.0.0.0", "127.0.0.1"};
    for (int i = 0; i < own.Count(); ++i)
        expected.push_back(own[i]);
    TComboBox* box = form->ComboBoxLocalAddress;
    const auto items = [&] {
        Strings rows;
        for (int i = 0; i < box->Items()->Count(); ++i)
            rows.push_back(box->Items()->Get(i));
        return rows;
    };
    EXPECT_EQ(items(), expected) << "filled at start";
    EXPECT_EQ(box->Text(), "0.0.0.0") << "the settings' default";

    ShowServerPage();
    for (const char* chosen : {"127.0.0.1", "0.0.0.0", ""}) {
        SCOPED_TRACE(chosen);
        // This address is reserved for documentation, so it should not be among the machine's own
        // and must vanish when the list is refilled.
        box->Items()->Add("192.0.2.1");
        // The empty choice matters as well: refilling the list must not select a row by itself.
        box->SetText(chosen);
        QTest::keyClick(box->Combo(), Qt::Key_F4);
        Pump();
        EXPECT_TRUE(box->DroppedDown());
        EXPECT_EQ(items(), expected) << "a stale row is gone";
        EXPECT_EQ(box->Text(), chosen);
        // F4 toggles the list, so it has to be closed before the next round can open it.
        box->SetDroppedDown(false);
    }
}

TEST_F(ServerPage, TheCredentialsAreEnabledOnlyWhenTheyCanTakeEffect) {
    // The rows are one sequence, each starting from the state the row before left. Credentials
    // holds when authentication is ticked and the server is off, Settings when the server is off,
    // Panel when it is on. After "server on" the credentials are therefore disabled although the
    // box stays ticked.
    const struct {
        const char* Step;
        TCheckBox* Box;   // clicked; null: the state at start
        bool Credentials; // the user and password fields and their labels
        bool Settings;    // the authentication box, the address and the port with their labels
        bool Panel;
    } steps[] = {
        {"authentication ticked", form->CheckBoxAuthenticate, true, true, false},
        {"authentication unticked", form->CheckBoxAuthenticate, false, true, false},
        {"authentication ticked again", form->CheckBoxAuthenticate, true, true, false},
        {"server on", form->CheckBoxServer, false, false, true},
        {"server off", form->CheckBoxServer, true, true, false},
        {"authentication unticked while off", form->CheckBoxAuthenticate, false, true, false},
        {"server on without authentication", form->CheckBoxServer, false, false, true},
        {"server off again", form->CheckBoxServer, false, true, false},
    };
    form->ComboBoxLocalAddress->SetText("127.0.0.1");
    form->EditLocalPort->SetText("0");
    ShowServerPage();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        Click(step.Box);
        Pump();
        for (TControl* control : std::initializer_list<TControl*>{form->LabelAuthUser, form->EditAuthUser,
                                                                  form->LabelAuthPass, form->EditAuthPass})
            EXPECT_EQ(control->Enabled(), step.Credentials) << control->Name();
        for (TControl* control : std::initializer_list<TControl*>{
                 form->CheckBoxAuthenticate, form->LabelLocalAddress, form->ComboBoxLocalAddress,
                 form->LabelLocalPort, form->EditLocalPort})
            EXPECT_EQ(control->Enabled(), step.Settings) << control->Name();
        EXPECT_EQ(form->LabelPanelWWW->Enabled(), step.Panel);
        // The switch itself must stay usable in every state, or a running server could not be
        // stopped.
        EXPECT_TRUE(form->CheckBoxServer->Enabled());
    }
}

TEST_F(ServerPage, CredentialsTakeEffectAtTheNextStart) {
    ShowServerPage();
    Click(form->CheckBoxAuthenticate);
    Type(form->EditAuthUser, "ala");
    Type(form->EditAuthPass, "kot");
    ASSERT_TRUE(ClickServer("127.0.0.1", "0"));
    int port = ShownPort();
    EXPECT_EQ(GetPage(port).status, Unauthorized);
    // One letter too many: a comparison of only the first letters of the password would let this
    // through.
    EXPECT_EQ(GetPage(port, "ala:kota").status, Unauthorized);
    EXPECT_EQ(GetPage(port, "ala:kot").status, OK);
    // Set from code while it runs: the running server keeps what it started with.
    form->EditAuthUser->SetText("ola");
    // The fields are disabled while the server runs, so keys could not change them; SetText still
    // can.
    form->EditAuthPass->SetText("pies");
    EXPECT_EQ(GetPage(port, "ala:kot").status, OK);
    EXPECT_EQ(GetPage(port, "ola:pies").status, Unauthorized);

    ASSERT_FALSE(ClickServer());
    // Stopping has enabled the fields again. Type clears them first, so nothing of "ola" and
    // "pies" remains at the next start.
    Type(form->EditAuthUser, "ewa");
    Type(form->EditAuthPass, "lis");
    ASSERT_TRUE(ClickServer("127.0.0.1", "0"));
    port = ShownPort();
    EXPECT_EQ(GetPage(port, "ala:kot").status, Unauthorized);
    EXPECT_EQ(GetPage(port, "ewa:lis").status, OK);

    ASSERT_FALSE(ClickServer());
    // The fields still hold "ewa" and "lis"; with the box unticked they must not be asked for.
    Click(form->CheckBoxAuthenticate);
    ASSERT_TRUE(ClickServer("127.0.0.1", "0"));
    EXPECT_EQ(GetPage(ShownPort()).status, OK) << "without authentication everyone is served";
}

TEST_F(ServerWindow, TheBuiltInPageIsISO88592WithCrLfAndCarriesTheServerName) {
    TTempDir dir;
    // The new directory is empty and must be current before Open, so that the window finds no
    // index.html and uses its own page.
    TScopedCwd cwd(dir.Path());
    Open();
    const std::string page = Page();
    const std::string name = form->Caption();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                         "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\r\n",
                         0),
              0u);
    EXPECT_NE(page.find("content=\"text/html; charset=ISO-8859-2\""), std::string::npos);
    EXPECT_NE(page.find("<title>" + name + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<legend class=\"legenda\">" + name + "</legend>"), std::string::npos);
    // The placeholder must be replaced at every place, not only in the two checked above.
    EXPECT_EQ(page.find("ORBITON_SERVER"), std::string::npos);
    int badEnds = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Counts a line feed without a carriage return before it, and below a carriage return
        // without a line feed after it: "a\r\nb" gives 0, "a\nb" gives 1, "a\n\rb" gives 2.
        if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r'))
            ++badEnds;
        if (page[i] == '\r' && (i + 1 == page.size() || page[i + 1] != '\n'))
            ++badEnds;
    }
    EXPECT_EQ(badEnds, 0);
    // Nine is the length of the ending: seven characters of the tag and the two of the line end.
    EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
}

TEST_F(ServerWindow, AnIndexHtmlInTheCurrentDirectoryReplacesThePageUnlessItGivesNothing) {
    // Taken from an empty directory first, as the measure for the rows where the file gives
    // nothing.
    std::string builtIn;
    {
        TTempDir dir;
        TScopedCwd cwd(dir.Path());
        Open();
        builtIn = Page();
        Close();
    }
    ASSERT_GT(builtIn.size(), 1000u);
    // LF, CR and CR LF each become CR LF, and an unended last line gets one: "a\r\n\r\nb" ends as
    // "a\r\n\r\nb\r\n". The placeholder is replaced in capitals only, also twice in a row. A
    // single empty line counts as content, so it does not bring back the built-in page.
    const struct {
        const char* Name;
        std::string Bytes; // the file's content
        std::string Page;  // "@" stands for the server name; empty: the built-in page
        std::filesystem::perms Mode =
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
        bool Directory = false;
    } cases[] = {
        {"LF", "<title>ORBITON_SERVER</title>\n<p>orbiton_server ORBITON_SERVERORBITON_SERVER \xB1</p>\n",
         "<title>@</title>\r\n<p>orbiton_server @@ \xB1</p>\r\n"},
        {"CR", "a\rORBITON_SERVER\r", "a\r\n@\r\n"},
        {"CR LF, the last line unended", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"one empty line", "\n", "\r\n"},
        {"empty", "", ""},
        {"a directory", "", "", {}, true},
        {"unreadable", "<p>secret</p>\n", "", std::filesystem::perms::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The superuser reads the file all the same.
        if (c.Mode == std::filesystem::perms::none && geteuid() == 0)
            continue;
        TTempDir dir;
        const std::string file = dir.File("index.html");
        if (c.Directory) {
            std::filesystem::create_directory(file);
        } else {
            // The temporary stream is closed at the end of this statement, so the bytes are
            // written before the mode changes and the window reads the file.
            std::ofstream(file, std::ios::binary) << c.Bytes;
            std::filesystem::permissions(file, c.Mode);
        }
        TScopedCwd cwd(dir.Path());
        Open();
        // An empty Page takes the built-in text and the loop adds nothing; otherwise each "@"
        // becomes the caption of the window just opened.
        std::string expected = c.Page.empty() ? builtIn : std::string();
        for (char ch : c.Page)
            expected += ch == '@' ? std::string(form->Caption()) : std::string(1, ch);
        EXPECT_EQ(Page(), expected);
        Close();
    }
}

TEST_F(ServerPage, TheLinksOpenTheirAddressesInTheBrowser) {
    // Must exist before the first click, because the program started by a link is looked up
    // through the PATH of that moment.
    TOpenerRecord opener;
    ShowServerPage();
    // Disabled while the server is off: the click opens nothing.
    Click(form->LabelPanelWWW);
    Pump();

    ClickTab(form->PageControlTop, form->TabSheetAbout);
    const struct {
        TLabel* Label;
        std::string Address;
    } about[] = {
        {form->LabelProducentWebsite, AboutTexts::HomePageAddress},
        {form->LabelCheckVersion, AboutTexts::VersionCheckAddress + std::string("lang=pl&version=5.6")},
        {form->LabelAboutWebsite, AboutTexts::DescriptionAddress},
    };
    for (const auto& link : about) {
        SCOPED_TRACE(link.Label->Name());
        Click(link.Label);
        // The "1" matters most for the version address: its "&" would end the command in a shell
        // if the address were not quoted.
        EXPECT_EQ(opener.Next(), "1|" + link.Address);
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }

    ASSERT_TRUE(ClickServer("127.0.0.1", "0"));
    Click(form->LabelPanelWWW);
    EXPECT_EQ(opener.Next(), "1|http://127.0.0.1:" + std::to_string(ShownPort()));
    // Three links of the About page and one of the panel. The total is checked last, so a late
    // line from the disabled click is likely to be counted too.
    EXPECT_EQ(opener.Lines().size(), 4u) << "the disabled panel link opened something";
}

TEST_F(ServerPage, ThePanelLinkOfAServerOnEveryInterfaceAndPort80IsLocalhostAlone) {
    TOpenerRecord opener;
    // Nobody else gets in while it listens on every interface.
    ShowServerPage();
    Click(form->CheckBoxAuthenticate);
    Type(form->EditAuthUser, "test");
    // A new random password for each run, so the server open to the network cannot be entered with
    // a known one.
    Type(form->EditAuthPass, std::to_string(std::random_device{}()).c_str());
    // Ports below 1024 often need special rights, and another server may hold this one. A failed
    // start adds five lines with the reason third, which is the third from the end.
    if (!ClickServer("0.0.0.0", "80"))
        GTEST_SKIP() << "port 80 cannot be bound here: " << Log()[LogSize() - 3];
    EXPECT_EQ(Log().back(), Listening + "0.0.0.0:80...");
    Click(form->LabelPanelWWW);
    EXPECT_EQ(opener.Next(), "1|http://localhost");
}

} // namespace
