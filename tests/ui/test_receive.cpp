// What the camera sends back: frames and other data cut, logged and analysed, the TCP peer
// closing, the queued web commands, and a flooding peer that must not freeze the window.
// The tests stop the reader's timer and tick it themselves, so a tick sees exactly what was
// put on the line before it; the drain and flood cases keep the real timer.
#include "DrivingSupport.h"
#include "LoopbackCamera.h"

#include <QAbstractButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TPanelMember = TPanel* TFormOrbiton::*;

enum class TLink { Serial, Tcp };

std::string LinkName(TLink link) {
    return link == TLink::Serial ? "Serial" : "Tcp";
}
void PrintTo(TLink link, std::ostream* out) {
    *out << LinkName(link);
}

const char* const RemoteClosed = "Zdalny host zakończył połączenie.";
const char* const BadChecksum = "Błędna suma kontrolna ramki";

std::string Line(const std::string& bytes) {
    return "<< " + Hex(bytes);
}

// The bytes of a "<<" line; a line of another shape fails the test.
std::string BytesOfLine(const std::string& line) {
    std::string bytes;
    EXPECT_EQ(line.rfind("<<", 0), 0u) << line;
    EXPECT_EQ((line.size() - 2) % 3, 0u) << line;
    for (std::size_t i = 2; i + 3 <= line.size(); i += 3) {
        unsigned value = 0;
        EXPECT_EQ(line[i], ' ') << line;
        EXPECT_EQ(std::sscanf(line.c_str() + i + 1, "%2X", &value), 1) << line;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string WithBadChecksum(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

class Receiving : public DrivingWindow {
protected:
    void TearDown() override {
        DrivingWindow::TearDown();
        camera.reset();
    }

    // Opens the link, logging on unless asked otherwise, and takes the reader's ticks over.
    void Open(TLink link, bool showCmd = true) {
        form->CheckBoxShowCmd->SetChecked(showCmd);
        if (link == TLink::Serial) {
            ASSERT_TRUE(OpenSerial());
        } else {
            camera = std::make_unique<TLoopbackCamera>();
            ASSERT_TRUE(OpenTcp(camera->Port()));
            ASSERT_TRUE(camera->WaitForConnection());
        }
        form->TimerDataReader->SetEnabled(false);
        serial = link == TLink::Serial;
    }

    // The camera answers; returns once the window's end of the link holds all of it.
    void CameraSends(const std::string& bytes) {
        const int before = Waiting();
        if (serial)
            ASSERT_TRUE(pty->Send(bytes));
        else
            ASSERT_TRUE(camera->Send(bytes));
        ASSERT_TRUE(ProcessUntil([&] { return Waiting() >= before + static_cast<int>(bytes.size()); }, 5000))
            << Waiting() << " of " << before + bytes.size() << " bytes arrived";
    }
    int Waiting() {
        if (serial)
            return static_cast<int>(TFormOrbitonTest::ComPort(form).BytesAvailable());
        return std::max(0, TFormOrbitonTest::ClientSocket(form).BytesAvailable());
    }

    void Tick() { form->TimerDataReaderTimer(form->TimerDataReader); }

    bool Lit(TPanel* panel) { return TFormOrbitonTest::LitPanels(form)->IndexOf(panel) != -1; }

    TMyList<TPelcoCommandItem>* Queue() { return TFormOrbitonTest::ClientData(form).Commands.List; }
    void QueueCommand(TPelcoCommand command, int address, int value) {
        TFormOrbitonTest::ClientData(form).Commands.Add(new TPelcoCommandItem{
            command, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(value)});
    }

    bool serial = true;
    std::unique_ptr<TLoopbackCamera> camera;
};

// One tick over what the camera sent, on either link.
struct TTickCase {
    const char* name;
    std::string sent;
    bool showCmd;
    bool analyzerShown;
    std::vector<std::string> lines;
    // Of the three kind panels (Pelco-D, Pelco-P, "Inna ramka danych"), the ones lit.
    std::vector<TPanelMember> lit;
};

void PrintTo(const TTickCase& c, std::ostream* out) {
    *out << c.name << " (" << Hex(c.sent) << ")";
}

const std::string UpFrame = PelcoD(1, 0x00, 0x08, 0x00, 0x20);
const std::string DamagedFrame = WithBadChecksum(PelcoD(2, 0x00, 0x07, 0x00, 0x05));
const std::string PelcoPFrame = PelcoP(0, 0x00, 0x08, 0x00, 0x20);

const TTickCase TickCases[] = {
    {"OneFrame", UpFrame, true, true, {Line(UpFrame)}, {&TFormOrbiton::PanelFramePelcoD}},
    // The checksum message tells that the second frame was analysed too, after its line; being
    // damaged, it also lights "Inna ramka danych".
    {"TwoFramesBackToBack",
     UpFrame + DamagedFrame,
     true,
     true,
     {Line(UpFrame), Line(DamagedFrame), BadChecksum},
     {&TFormOrbiton::PanelFramePelcoD, &TFormOrbiton::PanelFrameNotRecognized}},
    {"PelcoPWhilePelcoDIsChosen",
     PelcoPFrame,
     true,
     true,
     {Line(PelcoPFrame)},
     {&TFormOrbiton::PanelFramePelcoP}},
    {"AnalyzerHidden", UpFrame + Bytes({0x55}), true, false, {Line(UpFrame), "<< 55"}, {}},
    {"LoggingOff", UpFrame, false, true, {}, {&TFormOrbiton::PanelFramePelcoD}},
    {"StrayByte", Bytes({0x55}), true, true, {"<< 55"}, {&TFormOrbiton::PanelFrameNotRecognized}},
};

class ReceivingTick : public Receiving, public ::testing::WithParamInterface<std::tuple<TTickCase, TLink>> {};

TEST_P(ReceivingTick, LogsAndAnalysesWhatCameInOneTick) {
    const auto& [c, link] = GetParam();
    Open(link, c.showCmd);
    ASSERT_TRUE(form->IsPelcoD());
    ClickTab(form->PageControlTop, c.analyzerShown ? form->TabSheetPelcoAnalyzer : form->TabSheetPTZDriver);
    CameraSends(c.sent);
    const std::size_t mark = LogSize();
    Tick();
    EXPECT_EQ(LogFrom(mark), c.lines);
    EXPECT_EQ(Waiting(), 0);
    for (TPanelMember panel : {&TFormOrbiton::PanelFramePelcoD, &TFormOrbiton::PanelFramePelcoP,
                               &TFormOrbiton::PanelFrameNotRecognized}) {
        const bool expected = std::find(c.lit.begin(), c.lit.end(), panel) != c.lit.end();
        EXPECT_EQ(Lit(form->*panel), expected) << (form->*panel)->Caption();
    }
    if (!c.analyzerShown) {
        EXPECT_EQ(TFormOrbitonTest::LitPanels(form)->Count(), 0);
    }
    EXPECT_EQ(form->PanelFrameNotRecognized->Caption(), "Inna ramka danych");
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
}

INSTANTIATE_TEST_SUITE_P(, ReceivingTick,
                         ::testing::Combine(::testing::ValuesIn(TickCases),
                                            ::testing::Values(TLink::Serial, TLink::Tcp)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    LinkName(std::get<1>(info.param));
                         });

class ReceivingOnLink : public Receiving, public ::testing::WithParamInterface<TLink> {};

INSTANTIATE_TEST_SUITE_P(, ReceivingOnLink, ::testing::Values(TLink::Serial, TLink::Tcp),
                         [](const auto& info) { return LinkName(info.param); });

TEST_P(ReceivingOnLink, FrameIsDecodedOnTheAnalyzer) {
    Open(GetParam());
    ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
    CameraSends(UpFrame);
    Tick();
    EXPECT_EQ(form->LabelAnalyzerIDNo->Caption(), "1");
    EXPECT_TRUE(Lit(form->PanelAnalyzerUp));
}

TEST_P(ReceivingOnLink, DataWithoutStartByteIsLoggedInChunksAndNothingIsLost) {
    Open(GetParam());
    std::string sent;
    for (int i = 0; sent.size() < 2000; ++i)
        if (const int value = i % 256; value != 0xFF && value != 0xA0)
            sent.push_back(static_cast<char>(value));
    CameraSends(sent);
    const std::size_t mark = LogSize();
    Tick();
    const std::vector<std::string> lines = LogFrom(mark);
    EXPECT_GE(lines.size(), 2u);
    std::string logged;
    for (const std::string& line : lines) {
        const std::string bytes = BytesOfLine(line);
        EXPECT_LE(bytes.size(), 1024u);
        logged += bytes;
    }
    EXPECT_EQ(Hex(logged), Hex(sent));
    EXPECT_EQ(Waiting(), 0);
}

TEST_P(ReceivingOnLink, TickWithNothingWaitingDoesNothing) {
    Open(GetParam());
    const std::size_t mark = LogSize();
    Tick();
    Tick();
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{});
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(Hex(serial ? FarEndRest(200) : camera->Received()), "");
}

// The rest of a frame that comes after the 100 ms wait is no part of it: both pieces are
// other data, and a frame after them is recognised afresh.
TEST_F(Receiving, SerialFrameWhoseRestComesLateIsBrokenUp) {
    Open(TLink::Serial);
    ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
    const std::string frame = PelcoD(1, 0x00, 0x04, 0xFF, 0x00);
    CameraSends(frame.substr(0, 4));
    std::size_t mark = LogSize();
    Tick();
    std::string logged;
    for (const std::string& line : LogFrom(mark))
        logged += BytesOfLine(line);
    EXPECT_EQ(Hex(logged), Hex(frame.substr(0, 4)));
    EXPECT_TRUE(Lit(form->PanelFrameNotRecognized));
    EXPECT_FALSE(Lit(form->PanelFramePelcoD));

    // Its tail holds a start byte (speed 0xFF), which now starts a frame that never completes.
    CameraSends(frame.substr(4));
    mark = LogSize();
    Tick();
    logged.clear();
    for (const std::string& line : LogFrom(mark))
        logged += BytesOfLine(line);
    EXPECT_EQ(Hex(logged), Hex(frame.substr(4)));
    EXPECT_FALSE(Lit(form->PanelFramePelcoD));

    CameraSends(frame);
    mark = LogSize();
    Tick();
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{Line(frame)});
    EXPECT_TRUE(Lit(form->PanelFramePelcoD));
}

enum class TEnd { Orderly, Reset };

void PrintTo(TEnd end, std::ostream* out) {
    *out << (end == TEnd::Orderly ? "Orderly" : "Reset");
}

class RemoteEnd : public Receiving, public ::testing::WithParamInterface<TEnd> {};

INSTANTIATE_TEST_SUITE_P(, RemoteEnd, ::testing::Values(TEnd::Orderly, TEnd::Reset),
                         [](const auto& info) { return info.param == TEnd::Orderly ? "Orderly" : "Reset"; });

TEST_P(RemoteEnd, ClosesTheLinkAndSendsNoWebCommandInThatTick) {
    Open(TLink::Tcp);
    ClickTab(form->PageControlBottom, form->TabSheetSettings);
    QueueCommand(cmdGotoPreset, 1, 3);
    if (GetParam() == TEnd::Orderly)
        camera->CloseConnection();
    else
        camera->ResetConnection();
    ASSERT_TRUE(camera->WaitForDisconnection());
    ASSERT_TRUE(ProcessUntil([&] { return TFormOrbitonTest::ClientSocket(form).Wait(0, 0); }, 5000));

    const std::size_t mark = LogSize();
    std::size_t shownAt = 0;
    const QMetaObject::Connection shown = QObject::connect(
        form->PageControlBottom->Tabs(), &QTabWidget::currentChanged, [&] { shownAt = LogSize(); });
    Tick();
    QObject::disconnect(shown);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{RemoteClosed, "", "Port niepołączony."}));
    EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    EXPECT_EQ(shownAt, mark) << "the messages page is shown before the message";
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
    EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
    EXPECT_FALSE(form->TimerDataReader->Enabled());
    EXPECT_FALSE(TFormOrbitonTest::ClientSocket(form).IsOpen());
    // The command waits in the queue; a new connection would drop it.
    EXPECT_EQ(Queue()->Count(), 1);
    EXPECT_EQ(camera->ConnectionCount(), 1);
}

// The part of a frame that came before the end is other data; the socket is closed, but
// the link is found lost only by the next send.
TEST_F(Receiving, CloseInTheMiddleOfAFrame) {
    Open(TLink::Tcp);
    const std::string head = UpFrame.substr(0, 3);
    CameraSends(head);
    camera->CloseConnection();
    ASSERT_TRUE(camera->WaitForDisconnection());

    std::size_t mark = LogSize();
    Tick();
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{Line(head)});
    EXPECT_FALSE(TFormOrbitonTest::ClientSocket(form).IsOpen());
    EXPECT_TRUE(form->CheckBoxConnect->Checked());

    mark = LogSize();
    form->TimerDataReader->SetEnabled(true);
    Pump(700);
    EXPECT_EQ(LogFrom(mark), std::vector<std::string>{});

    Click(form->ButtonPreset1);
    Pump();
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{">> " + Hex(PelcoD(1, 0, 0x07, 0, 1)), "",
                                                       "Nie wysłano komendy.", "", "Port niepołączony."}));
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
}

// The real timer drains the queue ten commands a tick, in the order they were queued.
TEST_F(Receiving, WebCommandsGoTenATickInQueueOrder) {
    Open(TLink::Serial, false);
    std::string expected;
    for (int i = 1; i <= 25; ++i) {
        QueueCommand(cmdGotoPreset, i, i);
        expected += PelcoD(i, 0x00, 0x07, 0x00, i);
    }
    std::vector<int> sizes;
    std::vector<TClock::time_point> drained;
    form->TimerDataReader->SetEnabled(true);
    ASSERT_TRUE(ProcessUntil(
        [&] {
            const int size = Queue()->Count();
            if (sizes.empty() || sizes.back() != size) {
                sizes.push_back(size);
                drained.push_back(TClock::now());
            }
            return size == 0;
        },
        10000));
    EXPECT_EQ(sizes, (std::vector<int>{25, 15, 5, 0}));
    // Three ticks, so at least two timer periods between the first drain and the last; a
    // timer may fire a little early, hence below 2 x 250 ms.
    ASSERT_EQ(drained.size(), 4u);
    EXPECT_GE(drained[3] - drained[1], 400ms);
    EXPECT_EQ(Hex(FarEnd(expected.size())), Hex(expected));
    EXPECT_EQ(Hex(FarEndRest()), "");
}

TEST_F(Receiving, WebCommandsQueuedWhileClosedWaitAndAConnectDropsThem) {
    QueueCommand(cmdGotoPreset, 1, 1);
    QueueCommand(cmdUp, 1, 0x20);
    Pump(600);
    EXPECT_EQ(Queue()->Count(), 2);
    Open(TLink::Serial);
    EXPECT_EQ(Queue()->Count(), 0);
    form->TimerDataReader->SetEnabled(true);
    Pump(600);
    EXPECT_EQ(Hex(FarEndRest()), "");
}

// The one latency bound under test: while the camera floods the link for 5 s, each of
// several clicks on the preset buttons is handled within 1 s (a tick lasts 250 ms plus
// what it reads; the bound leaves a loaded machine room, a window that reads the flood
// to its end misses it by seconds). The clicks come from another thread, as the window
// system's input does, at moments that fall in different phases of the ticks, so each
// waits behind whatever tick is running.
// AddressSanitizer makes every pass several times slower; the plain build holds the second.
#ifdef __SANITIZE_ADDRESS__
constexpr int ClickBoundMs = 2000;
#else
constexpr int ClickBoundMs = 1000;
#endif

TEST_F(Receiving, FloodingPeerDoesNotFreezeTheWindow) {
    Open(TLink::Tcp, false);
    ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
    constexpr int Clicks = 12;
    QAbstractButton* buttons[Clicks] = {};
    QPointF centres[Clicks];
    TClock::time_point posted[Clicks] = {};
    TClock::time_point handled[Clicks] = {};
    QMetaObject::Connection connections[Clicks];
    std::string expected;
    for (int i = 0; i < Clicks; ++i) {
        buttons[i] = qobject_cast<QAbstractButton*>(TFormOrbitonTest::PresetButtons(form)[i]->Widget());
        ASSERT_NE(buttons[i], nullptr);
        centres[i] = QRectF(buttons[i]->rect()).center();
        connections[i] = QObject::connect(buttons[i], &QAbstractButton::clicked,
                                          [&handled, i] { handled[i] = TClock::now(); });
        expected += PelcoD(1, 0x00, 0x07, 0x00, i + 1);
    }

    form->TimerDataReader->SetEnabled(true);
    camera->StartFlood(UpFrame);
    const TClock::time_point start = TClock::now();
    std::thread user([&] {
        for (int i = 0; i < Clicks; ++i) {
            std::this_thread::sleep_until(start + 300ms + i * 370ms);
            posted[i] = TClock::now();
            PostClickFromThread(buttons[i], centres[i]);
        }
        std::this_thread::sleep_until(start + 5s);
        camera->StopFlood();
    });
    const bool allHandled = ProcessUntil(
        [&] {
            return std::all_of(std::begin(handled), std::end(handled),
                               [](auto t) { return t != TClock::time_point{}; });
        },
        30000);
    user.join();
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    ASSERT_TRUE(allHandled);
    for (int i = 0; i < Clicks; ++i)
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(handled[i] - posted[i]).count(),
                  ClickBoundMs)
            << "click " << i;
    ASSERT_TRUE(camera->WaitForBytes(expected.size()));
    EXPECT_EQ(Hex(camera->Received()), Hex(expected));
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
}

} // namespace
