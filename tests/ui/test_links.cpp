// Opening and closing the camera link from the window: the log of every outcome, the red
// warning of a failure, the locked port settings, the hourglass, the port list and the web
// queue, over a pseudo-terminal and loopback TCP.
#include "Common.h"
#include "DrivingSupport.h"
#include "FileSupport.h"
#include "LoopbackCamera.h"
#include "Unittipsocket.h"
#include "WinSock.h"

#include <QComboBox>
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Log lines are compared whole, so the four dots belong to the expected text. An attempt logs an
// empty line, this text and its outcome; a closing logs an empty line and Disconnected.
const char* const Connecting = "Trwa łączenie....";
const char* const Disconnected = "Port niepołączony.";

// The rate the terminal driver holds, read through a descriptor of our own.
unsigned DriverSpeed(const std::string& device) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
    // O_NONBLOCK keeps the open from waiting for a carrier.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // termios2 holds the rate as a plain number, so one without a B constant, such as 56000, can
    // be read back as well.
    termios2 settings{};
    const bool ok = ioctl(fd, TCGETS2, &settings) == 0;
    close(fd);
    // A failed open or ioctl gives 0, a rate that no case expects, so it shows up as a mismatch.
    return ok ? settings.c_ospeed : 0;
}

// A listener on one fixed 127.0.0.1 port; Listening() is false when the port is taken.
class TFixedListener {
public:
    // The && chain stops at the first step that fails, so Listen() runs only on a bound socket.
    // The port must fit 16 bits, as the cast cuts off the rest.
    explicit TFixedListener(int port) {
        TIPAddress address(0);
        StringToAddress(address, "127.0.0.1");
        address.Port = static_cast<std::uint16_t>(port);
        listening_ = socket_.Open() && socket_.Bind(address) && socket_.Listen(4);
    }

    bool Listening() const { return listening_; }
    // A connection came within timeoutMs. It is kept open so that the peer closes first and
    // the port is left without a closed connection that would block the next bind.
    bool Accepted(int timeoutMs = 3000) {
        TIPAddress peer(0);
        // Waiting first bounds the call: with no connection inside the timeout the answer is false
        // and Accept() is not reached.
        if (!socket_.WaitForRead(timeoutMs))
            return false;
        // The listener owns the accepted socket. Another call would replace it and so close the
        // connection held before.
        connection_.reset(socket_.Accept(peer));
        return connection_ != nullptr;
    }

private:
    TIPSocket socket_;
    std::unique_ptr<TIPSocket> connection_;
    bool listening_ = false;
};

// Tests take LogSize() as a mark before an action and compare LogFrom(mark) after it, so earlier
// lines in the log do not matter.
class Links : public DrivingWindow {
protected:
    // The memo's handler captures this fixture, so it goes before the base class takes the window
    // down. The form is null if a test stopped between freeing the window and building a new one.
    // The startup failure is reset so that it does not reach the next test.
    void TearDown() override {
        if (form != nullptr)
            form->Memo->OnChange = nullptr;
        SetWSAStartupFailure(0);
        DrivingWindow::TearDown();
    }

    // Every control of the port settings, the page control itself first.
    std::vector<TControl*> PortSettingsControls() const {
        // A breadth-first walk: children are appended to the vector being walked. That needs an
        // index, since push_back may reallocate and would invalidate an iterator or a range-for.
        std::vector<TControl*> all{form->PageControlPortSettings};
        for (std::size_t i = 0; i < all.size(); ++i)
            if (auto* parent = dynamic_cast<TWinControl*>(all[i]))
                for (int j = 0; j < parent->ControlCount(); ++j)
                    all.push_back(parent->Controls(j));
        return all;
    }
    // The names of the port settings' controls whose Enabled is not the one wanted.
    Strings PortSettingsNotEnabled(bool enabled) const {
        // Names are returned instead of a bool so that a failed comparison prints which controls
        // are wrong; an empty list means that all are as wanted.
        Strings wrong;
        for (TControl* control : PortSettingsControls())
            if (control->Enabled() != enabled)
                wrong.push_back(control->Name());
        return wrong;
    }

    // The box, the reader timer and the lock on the settings must agree; ExpectClosed() checks the
    // exact opposite of all three.
    void ExpectOpen() {
        EXPECT_TRUE(form->CheckBoxConnect->Checked());
        EXPECT_TRUE(form->TimerDataReader->Enabled());
        EXPECT_EQ(PortSettingsNotEnabled(false), Strings{});
    }
    void ExpectClosed() {
        EXPECT_FALSE(form->CheckBoxConnect->Checked());
        EXPECT_FALSE(form->TimerDataReader->Enabled());
        EXPECT_EQ(PortSettingsNotEnabled(true), Strings{});
    }
    // Unticks the box and expects the closing lines alone.
    void CloseLink() {
        const std::size_t mark = LogSize();
        // ClickConnect() is expected to be false after a closing, as after a failed attempt, and
        // true only when the link has opened.
        EXPECT_FALSE(ClickConnect());
        EXPECT_EQ(LogFrom(mark), (Strings{"", Disconnected}));
        ExpectClosed();
        EXPECT_EQ(form->CheckBoxConnect->Color(), clBtnFace) << "closing is no failure";
    }

    // The cursor seen at each change of the memo; filled only while the hourglass test has its
    // OnChange handler in place.
    std::vector<TCursor> cursors;
};

TEST_F(Links, TheSerialLinkOpensAtTheRateTheDriverReportsAndCloses) {
    // An empty speed matches no item, yet the link opens at 2400. That case follows 921600, so
    // 2400 cannot be a rate left over from the case before.
    const struct {
        const char* Speed;
        unsigned Rate;
    } cases[] = {{"9600", 9600}, {"56000", 56000}, {"921600", 921600}, {"", 2400}, {"1200", 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Speed);
        const std::size_t mark = LogSize();
        ASSERT_TRUE(OpenSerial(c.Speed));
        if (*c.Speed == '\0') {
            ASSERT_EQ(form->ComboBoxSpeed->ItemIndex(), -1) << "no item shown";
        }
        const std::string rate = std::to_string(c.Rate);
        EXPECT_EQ(LogFrom(mark),
                  (Strings{"", Connecting, "Port połączony.", "Port: COM1.", "Szybkość: " + rate + "."}));
        // The driver is asked as well as the log, since the logged rate alone would not prove that
        // the terminal was set to it.
        EXPECT_EQ(DriverSpeed(pty->DevicePath()), c.Rate);
        ExpectOpen();
        CloseLink();
        // The box and the log could say closed while the descriptor stayed open, so the port
        // object itself is asked.
        EXPECT_FALSE(TFormOrbitonTest::ComPort(form).IsOpen());
    }
}

TEST_F(Links, TheTcpLinkOpensToTheLoopbackCameraAndCloses) {
    TLoopbackCamera camera;
    const std::size_t mark = LogSize();
    ASSERT_TRUE(OpenTcp(camera.Port()));
    EXPECT_EQ(LogFrom(mark),
              (Strings{"", Connecting, "Połączono z: 127.0.0.1:" + std::to_string(camera.Port()) + "."}));
    EXPECT_TRUE(camera.WaitForConnection());
    ExpectOpen();
    CloseLink();
    // The camera's side must see the end of the connection, which shows that the socket was closed
    // and not just the controls reset.
    EXPECT_TRUE(camera.WaitForDisconnection());
}

// 70000 - 65536 = 4464, so a connection asked for at port 70000 arrives at the listener on 4464,
// and the log names the reduced port.
TEST_F(Links, APortAbove65535ReachesItsValueModulo65536) {
    TFixedListener listener(4464);
    // The port follows from the arithmetic and cannot be picked freely, so another process holding
    // it makes the test skip, not fail.
    if (!listener.Listening())
        GTEST_SKIP() << "127.0.0.1:4464 is taken";
    const std::size_t mark = LogSize();
    ShowPortPage(form->TabSheetPortSettingsTCP);
    form->EditRemoteHost->SetText("127.0.0.1");
    form->EditRemotePort->SetText("");
    // The digits are typed as keys, so the field's own limit on input applies; the check below
    // shows that none was cut off.
    QTest::keyClicks(form->EditRemotePort->Widget(), "70000");
    ASSERT_EQ(form->EditRemotePort->Text(), "70000") << "five digits fit the field";
    ASSERT_TRUE(ClickConnect());
    EXPECT_EQ(LogFrom(mark), (Strings{"", Connecting, "Połączono z: 127.0.0.1:4464."}));
    EXPECT_TRUE(listener.Accepted());
    CloseLink();
}

TEST_F(Links, ReopeningAfterClosingWorks) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OpenSerial());
        ASSERT_TRUE(form->SendStandardCommand(1, cmdStop, 0));
        // A 7-byte stop frame at the far end proves that the reopened port carries data, beyond
        // being reported open.
        EXPECT_EQ(Hex(FarEnd(7)), Hex(PelcoD(1, 0, 0, 0, 0)));
        CloseLink();
    }
    TLoopbackCamera camera;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OpenTcp(camera.Port()));
        ASSERT_TRUE(camera.WaitForConnection());
        // One new connection for each opening: a count above the round would mean a second attempt
        // behind the operator's back.
        EXPECT_EQ(camera.ConnectionCount(), round);
        ASSERT_TRUE(form->SendStandardCommand(1, cmdStop, 0));
        // The camera's bytes add up over its connections, so it must hold 7 after the first round
        // and 14 after the second.
        EXPECT_TRUE(camera.WaitForBytes(7 * static_cast<std::size_t>(round)));
        CloseLink();
        EXPECT_TRUE(camera.WaitForDisconnection());
    }
    // Comparing the whole stream also shows that opening and closing sent nothing besides the two
    // stop frames.
    EXPECT_EQ(Hex(camera.Received()), Hex(PelcoD(1, 0, 0, 0, 0) + PelcoD(1, 0, 0, 0, 0)));
}

TEST_F(Links, UntickingAClosedLinkStillLogsTheClosingLines) {
    ASSERT_TRUE(OpenSerial());
    // The port is closed behind the window's back while the box stays ticked. Unticking must then
    // give the same lines and the same controls as a normal closing.
    ASSERT_TRUE(TFormOrbitonTest::ComPort(form).Close());
    CloseLink();

    TLoopbackCamera camera;
    ASSERT_TRUE(OpenTcp(camera.Port()));
    TFormOrbitonTest::ClientSocket(form).Close();
    CloseLink();

    // The handler run with the box already unticked, on either page.
    for (TTabSheet* page : {form->TabSheetPortSettingsSerial, form->TabSheetPortSettingsTCP}) {
        SCOPED_TRACE(page->Name());
        ShowPortPage(page);
        const std::size_t mark = LogSize();
        // Calling the handler directly leaves the box as it is, so this takes the closing path
        // with no link that was ever opened in this round.
        form->CheckBoxConnectClick(form->CheckBoxConnect);
        EXPECT_EQ(LogFrom(mark), (Strings{"", Disconnected}));
        ExpectClosed();
    }
}

// One failed attempt: what the operator typed and the third line of the log.
struct TFailure {
    const char* Name;
    bool Serial;
    const char* Text; // the port name, or the host
    int Port;         // TCP: 0 for a loopback port that refuses
    std::function<std::string(int port)> Line;

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the struct.
    friend void PrintTo(const TFailure& failure, std::ostream* out) { *out << failure.Name; }
};

// The port is ignored; the parameter is there to fit Line, so that all cases turned down for their
// name can share this text.
std::string RefusedName(int) {
    return "Błąd otwarcia portu - nieprawidłowa nazwa portu.";
}

// Each Name becomes part of a test name, so it may hold only letters and digits. The first five
// ports are turned down by their name; COM42 is well formed but not in the map, and fails with the
// system's text for ENOENT. The .invalid domain is reserved and does not resolve.
const TFailure Failures[] = {
    {"EmptyPortName", true, "", 0, RefusedName},
    {"LowerCaseCom", true, "com1", 0, RefusedName},
    {"DevicePath", true, "/dev/ttyS0", 0, RefusedName},
    {"ComZero", true, "COM0", 0, RefusedName},
    {"ComLetter", true, "COMx", 0, RefusedName},
    {"ComNotInTheMap", true, "COM42", 0,
     [](int) { return "Błąd otwarcia portu - " + std::string(GetSystemErrorText(ENOENT, "?")) + "."; }},
    {"HostNotResolved", false, "Kamera.Nowhere.invalid", 8080,
     [](int) { return std::string("Nie rozpoznano zdalnego hosta: Kamera.Nowhere.invalid."); }},
    {"PortRefuses", false, "127.0.0.1", 0,
     [](int port) { return "Zdalny host nie odpowiada: 127.0.0.1:" + std::to_string(port) + "."; }},
};

// WithParamInterface adds GetParam() to the Links fixture, so the parameterised test uses the same
// helpers as the plain ones.
class LinkFailure : public Links, public ::testing::WithParamInterface<TFailure> {};

TEST_P(LinkFailure, LogsTheReasonClosesAndShowsTheRedWarning) {
    const TFailure& failure = GetParam();
    int port = failure.Port;
    if (failure.Serial) {
        ShowPortPage(form->TabSheetPortSettingsSerial);
        form->ComboBoxPort->SetText(failure.Text);
    } else {
        // The port is picked once, here, and the same number goes into the field and into the
        // expected line.
        if (port == 0)
            port = RefusingLoopbackPort();
        ShowPortPage(form->TabSheetPortSettingsTCP);
        form->EditRemoteHost->SetText(failure.Text);
        form->EditRemotePort->SetText(std::to_string(port));
    }
    // The settings page has to be in front now, or the later check for the messages page would not
    // prove that the failure brought it up.
    ASSERT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetSettings);
    const std::size_t mark = LogSize();

    EXPECT_FALSE(ClickConnect());
    const std::string reason = failure.Line(port);
    // Five lines from a single click: the failure runs the closing itself, with no unticking by
    // the operator.
    EXPECT_EQ(LogFrom(mark), (Strings{"", Connecting, reason, "", Disconnected}));
    // "?" is the fallback text given to GetSystemErrorText(). Without a real system text it could
    // stand on both sides and let the comparison above pass.
    EXPECT_NE(reason, "Błąd otwarcia portu - ?.");
    ExpectClosed();
    EXPECT_FALSE(TFormOrbitonTest::ComPort(form).IsOpen());
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    EXPECT_TRUE(ProcessUntil([&] { return form->CheckBoxConnect->Color() == clBtnFace; }, 10000))
        << "the red goes after 2 s";
}

// The prefix is left empty, and the lambda names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(, LinkFailure, ::testing::ValuesIn(Failures),
                         [](const ::testing::TestParamInfo<TFailure>& info) { return info.param.Name; });

TEST_F(Links, AnOpenLinkLocksThePortSettingsAndClosingUnlocksThem) {
    ASSERT_TRUE(OpenSerial());
    const std::vector<TControl*> controls = PortSettingsControls();
    // Finding a control nested inside a page shows that the walk goes deep enough for an empty
    // list of wrong names to mean something.
    EXPECT_NE(std::find(controls.begin(), controls.end(), form->EditRemotePort), controls.end());
    EXPECT_EQ(PortSettingsNotEnabled(false), Strings{});

    ClickTab(form->PageControlBottom, form->TabSheetSettings);
    ClickTab(form->PageControlPortSettings, form->TabSheetPortSettingsTCP);
    // The tab click is ignored while the link is open, so the serial page stays in front.
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsSerial);
    QTest::keyClicks(form->ComboBoxPort->Combo(), "5");
    Pump();
    EXPECT_EQ(form->ComboBoxPort->Text(), "COM1");

    CloseLink();
    // The same typing and click now act, so they did reach the controls before.
    QTest::keyClicks(form->ComboBoxPort->Combo(), "5");
    Pump();
    EXPECT_NE(form->ComboBoxPort->Text(), "COM1");
    ClickTab(form->PageControlPortSettings, form->TabSheetPortSettingsTCP);
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsTCP);

    TLoopbackCamera camera;
    ASSERT_TRUE(OpenTcp(camera.Port()));
    EXPECT_EQ(PortSettingsNotEnabled(false), Strings{});
    ClickTab(form->PageControlPortSettings, form->TabSheetPortSettingsSerial);
    // The same lock from the other side: with a TCP link open, the serial tab cannot be brought
    // up.
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsTCP);
    CloseLink();
}

TEST_F(Links, ConnectingShowsTheHourglassUntilItIsDone) {
    // The handler runs inside the connecting code as it logs, the only moments at which the test
    // can see the cursor in mid-work.
    form->Memo->OnChange = [this](TObject*) { cursors.push_back(Screen->Cursor()); };
    TLoopbackCamera camera;
    // The order matters: a closing step has no page, touches no settings, and unticks the link
    // opened by the step before it. Failing steps leave the box unticked for the next opening.
    const struct {
        const char* Name;
        TTabSheet* Page;
        const char* Target;
        int Port;
    } steps[] = {
        {"serial opens", form->TabSheetPortSettingsSerial, "COM1", 0},
        {"serial closes", nullptr, nullptr, 0},
        {"serial fails", form->TabSheetPortSettingsSerial, "COM42", 0},
        {"TCP opens", form->TabSheetPortSettingsTCP, "127.0.0.1", camera.Port()},
        {"TCP closes", nullptr, nullptr, 0},
        {"TCP refused", form->TabSheetPortSettingsTCP, "127.0.0.1", RefusingLoopbackPort()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.Page == form->TabSheetPortSettingsSerial) {
            ShowPortPage(step.Page);
            form->ComboBoxPort->SetText(step.Target);
        } else if (step.Page != nullptr) {
            ShowPortPage(step.Page);
            form->EditRemoteHost->SetText(step.Target);
            form->EditRemotePort->SetText(std::to_string(step.Port));
        }
        ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
        cursors.clear();
        Click(form->CheckBoxConnect);
        // A closing logs two lines, the fewest of all the steps. Without this check an empty list
        // would pass the next one as 0 == 0.
        EXPECT_GE(cursors.size(), 2u);
        EXPECT_EQ(std::count(cursors.begin(), cursors.end(), crHourGlass),
                  static_cast<std::ptrdiff_t>(cursors.size()))
            << "every line is logged under the hourglass";
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    form->Memo->OnChange = nullptr;
}

TEST_F(Links, WithoutTheSocketLibraryOnlyTheSerialPageLetsTheLinkOpen) {
    // The window made by SetUp() had the library ready, so it is replaced. The pointer is null in
    // between, which TearDown() allows for.
    form->Free();
    form = nullptr;
    SetWSAStartupFailure(WSASYSNOTREADY);
    form = new TFormOrbiton(Application);
    form->AfterConstruction();
    // The failure is lifted once the window is built; the later IsWinsockReady() check shows that
    // the library is not started again by showing the window.
    SetWSAStartupFailure(0);
    LoadSettingsAsAtStart(form);
    form->Show();
    Pump();
    ASSERT_FALSE(IsWinsockReady());

    ShowPortPage(form->TabSheetPortSettingsTCP);
    EXPECT_FALSE(form->CheckBoxConnect->Enabled());
    const std::size_t mark = LogSize();
    EXPECT_FALSE(ClickConnect());
    EXPECT_EQ(LogFrom(mark), Strings{}) << "a disabled box takes no click";

    ShowPortPage(form->TabSheetPortSettingsSerial);
    EXPECT_TRUE(form->CheckBoxConnect->Enabled());
    EXPECT_TRUE(OpenSerial());
}

TEST_F(Links, TheDroppedDownPortListShowsPortsPinnedSinceTheStartAndKeepsTheText) {
    ShowPortPage(form->TabSheetPortSettingsSerial);
    ASSERT_EQ(form->ComboBoxPort->Items()->Count(), 1);
    // Plugged in now: the list shows a mapped device whose file exists.
    const std::string adapter = pty->Dir().File("adapter");
    std::ofstream(adapter).put('\n');
    pty->AddMapLine("COM7=" + adapter);
    // COM12 is not in the list on purpose: refreshing the items while the list drops down must not
    // swap the typed text for one of them.
    form->ComboBoxPort->SetText("COM12");

    QTest::keyClick(form->ComboBoxPort->Combo(), Qt::Key_F4);
    Pump();
    EXPECT_TRUE(form->ComboBoxPort->DroppedDown());
    Strings items;
    for (int i = 0; i < form->ComboBoxPort->Items()->Count(); ++i)
        items.push_back(form->ComboBoxPort->Items()->Get(i));
    // COM1 was there at the start and COM7 was mapped afterwards; the typed COM12 does not become
    // an item.
    EXPECT_EQ(items, (Strings{"COM1", "COM7"}));
    EXPECT_EQ(form->ComboBoxPort->Text(), "COM12");
    // The popup is closed here so that it is not still open when the window is taken down.
    form->ComboBoxPort->SetDroppedDown(false);
}

TEST_F(Links, AWebCommandQueuedWhileClosedIsDroppedByTheNextConnect) {
    TMyThreadList<TPelcoCommandItem>& queue = TFormOrbitonTest::ClientData(form).Commands;
    auto queueLength = [&] {
        // The list is shared under the queue's own lock, so the count is read while holding it.
        TCriticalSectionLock hold(queue.Lock);
        return queue.List->Count();
    };
    TLoopbackCamera camera;
    for (bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "TCP");
        // Queued anew in each round, because the connect of the round before emptied the queue.
        queue.Add(new TPelcoCommandItem{cmdLeft, 1, 0x20});
        Pump(600);
        EXPECT_EQ(queueLength(), 1) << "nothing drains the queue while the link is closed";

        ASSERT_TRUE(serial ? OpenSerial() : OpenTcp(camera.Port()));
        // Checked right after the opening, before the reader timer is given time to run, so the
        // connect itself must have dropped the command.
        EXPECT_EQ(queueLength(), 0);
        // A few reader ticks: had the command stayed, they would send it.
        Pump(800);
        if (serial) {
            EXPECT_EQ(Hex(FarEndRest()), "");
        } else {
            EXPECT_EQ(Hex(camera.Received()), "");
        }
        CloseLink();
    }
}

// A window that ends with its link open saves that, and its next start opens the link
// again; the next test's window starts from a settings file of its own all the same. The
// two run in this order.
class LinkLeftOpen : public DrivingWindow {
protected:
    static std::string SettingsFile() { return ChangeFileExt(Application->ExeName(), ".ini"); }
};

TEST_F(LinkLeftOpen, IsSavedAsConnectedWhenTheWindowEnds) {
    ASSERT_TRUE(OpenSerial());
    form->Free();
    form = nullptr;
    EXPECT_NE(ReadBytes(SettingsFile()).find("Connected=1"), std::string::npos);
}

TEST_F(LinkLeftOpen, TheNextTestsWindowFindsNoSettingsFileAndStaysClosed) {
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(Hex(FarEndRest(300)), "");
}

} // namespace
