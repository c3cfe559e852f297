// Faults met by the finished program, with the real window: the serial far end gone in the
// middle of a movement, a TCP camera that resets, stops reading or floods the link, the web
// server stopped under many half-sent requests, and settings and macro files that are a
// directory, empty, noise or unreadable.
#include "DrivingSupport.h"
#include "FileSupport.h"
#include "LoopbackCamera.h"
#include "TestSupport.h"
#include "WebHarness.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

const std::string NotSent = "Nie wysłano komendy.";
const std::string Disconnected = "Port niepołączony.";
const std::string RemoteClosed = "Zdalny host zakończył połączenie.";
const std::string ServerStopped = "Serwer HTTP wyłączony.";

// ID 1, speed 32.
const std::string UpFrame = PelcoD(1, 0x00, 0x08, 0x00, 0x20);
const std::string StopFrame = PelcoD(1, 0x00, 0x00, 0x00, 0x00);
std::string GotoPresetFrame(int preset) {
    return PelcoD(1, 0x00, 0x07, 0x00, preset);
}

long long MsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// The same noise on every run.
std::string Noise(std::size_t size) {
    std::mt19937 random(20110506);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}
// Lines as a text file's reader counts them: each ends at CR LF, CR or LF, the last one may
// be unended.
int LineCount(const std::string& text) {
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n' || i + 1 == text.size())
            ++lines;
    }
    return lines;
}

// Chmod does not keep root from reading.
bool ModesBindUs() {
    return geteuid() != 0;
}

// What the program finds where it looks for its file.
enum class TFileFault { Directory, Empty, Noise, Unreadable, Fifo };

struct TFileCase {
    const char* Name;
    TFileFault Fault;
};
const TFileCase FileCases[] = {
    {"directory", TFileFault::Directory},
    {"empty", TFileFault::Empty},
    {"ten megabytes of noise", TFileFault::Noise},
    {"unreadable", TFileFault::Unreadable},
    // Reading it would wait for a writer that never comes.
    {"a FIFO", TFileFault::Fifo},
};
constexpr std::size_t NoiseBytes = 10u << 20;

// Puts the fault at path; false when the case cannot hold here.
bool MakeFault(TFileFault fault, const std::string& path) {
    std::filesystem::remove_all(path);
    switch (fault) {
    case TFileFault::Directory:
        std::filesystem::create_directory(path);
        WriteBytes(path + "/inside", "kept");
        return true;
    case TFileFault::Empty:
        WriteBytes(path, "");
        return true;
    case TFileFault::Noise:
        WriteBytes(path, Noise(NoiseBytes));
        return true;
    case TFileFault::Unreadable:
        WriteBytes(path, "[Settings]\r\nID=9\r\n");
        chmod(path.c_str(), 0);
        return ModesBindUs();
    case TFileFault::Fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    }
    return false;
}

class Faults : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        form->CheckBoxShowCmd->SetChecked(false);
        form->EditID->SetText("1");
        form->EditSpeed->SetText("32");
    }
    void TearDown() override {
        Application->OnException = nullptr;
        DrivingWindow::TearDown();
        camera.reset();
        // The pseudo-terminals set the environment in turn, so they go in the reverse order.
        firstPty.reset();
    }

    bool RepeaterOn() const { return form->TimerCommandRepeater->Enabled(); }

    // The disconnect warning: the box unticked and red, the link and its reader stopped, the
    // port settings free again.
    void ExpectLinkClosedWithWarning(bool serial) {
        EXPECT_FALSE(form->CheckBoxConnect->Checked());
        EXPECT_EQ(form->CheckBoxConnect->Color(), clRed);
        EXPECT_FALSE(form->TimerDataReader->Enabled());
        EXPECT_FALSE(RepeaterOn());
        EXPECT_TRUE(form->PageControlPortSettings->Enabled());
        if (serial)
            EXPECT_FALSE(TFormOrbitonTest::ComPort(form).IsOpen());
        else
            EXPECT_FALSE(TFormOrbitonTest::ClientSocket(form).IsOpen());
    }

    void OpenCamera() {
        camera = std::make_unique<TLoopbackCamera>();
        ASSERT_TRUE(OpenTcp(camera->Port()));
        ASSERT_TRUE(camera->WaitForConnection());
    }

    // The loop turns meanwhile, so the repeater can send.
    bool CameraGot(std::size_t count) {
        return ProcessUntil([&] { return camera->Received().size() >= count; }, 10000);
    }

    std::unique_ptr<TLoopbackCamera> camera;
    std::unique_ptr<TPtyPort> firstPty;
};

// ---- the link

TEST_F(Faults, TheSerialFarEndGoneMidMovementFailsTheResendAndANewFarEndReopens) {
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonUp);
    ASSERT_EQ(Hex(FarEnd(7)), Hex(UpFrame));
    ASSERT_EQ(Hex(FarEnd(7, 2000)), Hex(UpFrame)) << "resent while held";

    const std::size_t mark = LogSize();
    pty->CloseFarEnd();
    ASSERT_TRUE(ProcessUntil([&] { return !RepeaterOn(); }, 5000));
    Pump(300);
    EXPECT_EQ(LogFrom(mark), (Strings{"", NotSent, "", Disconnected}));
    ExpectLinkClosedWithWarning(true);
    // Let go with the link closed: nothing more is sent or logged.
    Release(form->SpeedButtonUp);
    Pump(300);
    EXPECT_EQ(LogSize(), mark + 4);

    // With no far end the port does not open; a new far end pinned as COM1 opens, and a
    // press reaches it.
    const std::size_t retried = LogSize();
    EXPECT_FALSE(OpenSerial());
    const Strings failed = LogFrom(retried);
    ASSERT_EQ(failed.size(), 5u) << ::testing::PrintToString(failed);
    EXPECT_EQ(failed[2].rfind("Błąd otwarcia portu - ", 0), 0u) << failed[2];
    EXPECT_EQ(failed[4], Disconnected);
    firstPty = std::move(pty);
    pty = std::make_unique<TPtyPort>(1);
    ASSERT_NE(pty->DevicePath(), firstPty->DevicePath());
    ASSERT_TRUE(OpenSerial());
    Press(form->SpeedButtonUp);
    EXPECT_EQ(Hex(FarEnd(7)), Hex(UpFrame));
    Release(form->SpeedButtonUp);
    const std::string rest = FarEndRest();
    ASSERT_GE(rest.size(), 7u);
    EXPECT_EQ(Hex(rest.substr(rest.size() - 7)), Hex(StopFrame));
    Click(form->CheckBoxConnect);
    EXPECT_FALSE(form->CheckBoxConnect->Checked());
}

enum class TActivity { Idle, Held };

class CameraReset : public Faults, public ::testing::WithParamInterface<TActivity> {};

INSTANTIATE_TEST_SUITE_P(, CameraReset, ::testing::Values(TActivity::Idle, TActivity::Held),
                         [](const auto& info) { return info.param == TActivity::Idle ? "Idle" : "Held"; });

TEST_P(CameraReset, TheReaderOrTheNextSendClosesTheLinkAndItReopens) {
    OpenCamera();
    const bool held = GetParam() == TActivity::Held;
    if (held) {
        Press(form->SpeedButtonUp);
        ASSERT_TRUE(CameraGot(14)) << "the first frame and a resend";
    }
    const std::size_t mark = LogSize();
    camera->ResetConnection();
    ASSERT_TRUE(ProcessUntil([&] { return !form->CheckBoxConnect->Checked() && !RepeaterOn(); }, 10000));
    Pump(300);
    const Strings log = LogFrom(mark);
    if (!held) {
        EXPECT_EQ(log, (Strings{RemoteClosed, "", Disconnected}));
    } else {
        // Whichever comes first after the reset: the reader finds the end, and the repeater's
        // next resend then fails on the closed link; or the resend fails and closes it.
        const Strings readerFirst{RemoteClosed, "", Disconnected, "", NotSent};
        const Strings sendFirst{"", NotSent, "", Disconnected};
        EXPECT_TRUE(log == readerFirst || log == sendFirst) << ::testing::PrintToString(log);
        Release(form->SpeedButtonUp);
    }
    ExpectLinkClosedWithWarning(false);
    if (!log.empty() && log.front() == RemoteClosed) {
        EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    }

    camera->ClearReceived();
    ASSERT_TRUE(OpenTcp(camera->Port()));
    ASSERT_TRUE(ProcessUntil([&] { return camera->ConnectionCount() == 2 && camera->Connected(); }, 10000));
    Click(TFormOrbitonTest::PresetButtons(form)[0]);
    ASSERT_TRUE(camera->WaitForBytes(7));
    EXPECT_EQ(Hex(camera->Received()), Hex(GotoPresetFrame(1)));
}

TEST_F(Faults, ACameraThatStopsReadingHoldsTheWindowOneSendTimeOutThenTheLinkCloses) {
    OpenCamera();
    Press(form->SpeedButtonUp);
    ASSERT_TRUE(CameraGot(14));
    camera->StopReading(true);
    // Long enough without reading, the repeats would fill every buffer on the way; here the
    // window's socket is filled at once, so the next resend has to wait for room.
    TIPSocket& link = TFormOrbitonTest::ClientSocket(form);
    ASSERT_TRUE(link.SetBlocking(false));
    const std::string block(1 << 16, '\x55');
    for (int full = 0; full < 3;) {
        if (send(link.Socket, block.data(), static_cast<int>(block.size()), 0) > 0) {
            full = 0;
            continue;
        }
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        ++full;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(link.SetBlocking(true));

    // The longest time the loop could not turn, seen by a probe that ticks every 20 ms.
    long long longestMs = 0;
    TClock::time_point last = TClock::now();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestMs = std::max<long long>(longestMs, MsSince(last));
        last = TClock::now();
    });
    probe.start(20);
    const std::size_t mark = LogSize();
    const TClock::time_point start = TClock::now();
    const bool closed = ProcessUntil([&] { return !form->CheckBoxConnect->Checked(); }, 30000);
    const long long tookMs = MsSince(start);
    Pump(100);
    probe.stop();
    ASSERT_TRUE(closed);
    EXPECT_EQ(LogFrom(mark), (Strings{"", NotSent, "", Disconnected}));
    ExpectLinkClosedWithWarning(false);
    // One wait of the 5000 ms send time-out, not less and not twice.
    EXPECT_GE(longestMs, 4500);
    EXPECT_LT(longestMs, 5000 + 2000);
    EXPECT_LT(tookMs, 5000 + 2000);
    Release(form->SpeedButtonUp);
    camera->StopReading(false);
}

TEST_F(Faults, ACameraFloodingForTenSecondsLeavesEveryClickHandledWithinASecond) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int ClickBoundMs = 2000; // every pass is slower under AddressSanitizer
#else
    constexpr int ClickBoundMs = 1000;
#endif
    OpenCamera();
    ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
    TButton** presets = TFormOrbitonTest::PresetButtons(form);
    constexpr int Buttons = 15;
    constexpr int Clicks = 25;
    QAbstractButton* widgets[Buttons] = {};
    std::vector<TClock::time_point> handled;
    std::vector<QMetaObject::Connection> connections;
    for (int i = 0; i < Buttons; ++i) {
        widgets[i] = qobject_cast<QAbstractButton*>(presets[i]->Widget());
        ASSERT_NE(widgets[i], nullptr);
        connections.push_back(QObject::connect(widgets[i], &QAbstractButton::clicked,
                                               [&handled] { handled.push_back(TClock::now()); }));
    }
    std::string expected;
    for (int i = 0; i < Clicks; ++i)
        expected += GotoPresetFrame(i % Buttons + 1);

    // Frames, stray bytes and a Pelco-P frame, so every way of cutting the data is taken.
    camera->StartFlood(UpFrame + Bytes({0x55, 0x56}) + PelcoP(1, 0, 0, 0, 0) + Bytes({0xFF, 0x01}));
    TClock::time_point posted[Clicks] = {};
    const TClock::time_point start = TClock::now();
    // The user clicks from outside the loop, so a click waits while a handler runs.
    std::thread user([&] {
        for (int i = 0; i < Clicks; ++i) {
            std::this_thread::sleep_until(start + 300ms + i * 390ms);
            QAbstractButton* button = widgets[i % Buttons];
            const QPointF centre = QRectF(button->rect()).center();
            posted[i] = TClock::now();
            PostClickFromThread(button, centre);
        }
        std::this_thread::sleep_until(start + 10s);
        camera->StopFlood();
    });
    const bool allHandled = ProcessUntil([&] { return handled.size() >= Clicks; }, 60000);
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
    for (const std::string& line : Log())
        EXPECT_NE(line.rfind("<<", 0), 0u) << "logging is off";
}

// ---- the web server

TEST_F(Faults, StoppingTheServerUnder200HalfSentRequestsEndsThemAllAndItStartsAgain) {
    const int port = StartServer();
    ASSERT_GT(port, 0);

    // Half of them stop inside the request line, the others after it, before the empty line
    // that ends the header.
    constexpr int Clients = 200;
    const auto inLine = [](int i) { return i % 2 == 0; };
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<TRawClient>(port));
        ASSERT_TRUE(clients.back()->Connected()) << i;
        ASSERT_TRUE(clients.back()->Send(
            inLine(i) ? "GET /?cmd=1&id=1&sp" : "GET /?cmd=1&id=1&speed=32 HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
            << i;
        // The listening queue holds ten; a connection refused for a full queue waits for a
        // second before it tries again, so the accept loop is given time to take each.
        std::this_thread::sleep_for(2ms);
    }
    // Answered after all of them: the accept loop has taken those that came before.
    ASSERT_EQ(THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n\r\n")).status, "HTTP/1.1 200 OK");

    const std::size_t mark = LogSize();
    const TClock::time_point clicked = TClock::now();
    Click(form->CheckBoxServer);
    const long long tookMs = MsSince(clicked);
    Pump();
    EXPECT_FALSE(form->CheckBoxServer->Checked());
    // Each request's 10 s, and one poll of the accept loop, at most.
    EXPECT_LT(tookMs, 10000 + 2000 + 5000);
    EXPECT_EQ(LogFrom(mark), (Strings{"", ServerStopped}));
    // At its deadline an unfinished line is no request and gets no answer; a request line
    // read counts as a request whose header has ended, and is answered.
    for (int i = 0; i < Clients; ++i) {
        bool ended = false;
        const std::string answer = clients[i]->ReadAll(5000, &ended);
        EXPECT_TRUE(ended) << i;
        if (inLine(i))
            EXPECT_EQ(answer, "") << i;
        else
            EXPECT_EQ(THttpAnswer::Parse(answer).status, "HTTP/1.1 200 OK") << i;
    }
    EXPECT_EQ(TFormOrbitonTest::ClientData(form).Commands.List->Count(), Clients / 2);
    const int again = StartServer();
    ASSERT_GT(again, 0);
    EXPECT_EQ(THttpAnswer::Parse(Exchange(again, "GET / HTTP/1.1\r\n\r\n")).status, "HTTP/1.1 200 OK");
    Click(form->CheckBoxServer);
    EXPECT_FALSE(form->CheckBoxServer->Checked());
}

// ---- the settings file

// A window of its own for each file: the settings are read when it starts and written when
// it is destroyed.
class FaultySettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        oldExe = Application->ExeName();
        Application->SetExeNameForTesting(dir.File("orbiton"));
    }
    void TearDown() override {
        if (window != nullptr)
            window->Free();
        window = nullptr;
        Application->SetExeNameForTesting(oldExe);
        if (std::filesystem::exists(Ini()))
            chmod(Ini().c_str(), 0600);
    }

    std::string Ini() const { return dir.File("orbiton.ini"); }
    void Start() {
        window = new TFormOrbiton(Application);
        window->AfterConstruction();
        LoadSettingsAsAtStart(window);
        Pump();
    }
    void Close() {
        window->Free();
        window = nullptr;
    }

    TTempDir dir;
    AnsiString oldExe;
    TFormOrbiton* window = nullptr;
};

TEST_F(FaultySettingsFile, ADirectoryEmptyNoisyUnreadableOrFifoFileGivesTheDefaultsAndLosesNothing) {
    for (const TFileCase& c : FileCases) {
        SCOPED_TRACE(c.Name);
        if (!MakeFault(c.Fault, Ini())) {
            std::cout << "skipped \"" << c.Name << "\": modes do not bind root\n";
            continue;
        }

        Start();
        EXPECT_TRUE(window->Visible());
        EXPECT_FALSE(window->TimerLoadSettings->Enabled());
        EXPECT_EQ(window->ComboBoxPort->Text(), "COM1");
        EXPECT_EQ(window->ComboBoxSpeed->Text(), "2400");
        EXPECT_EQ(window->EditRemotePort->Text(), "8000");
        EXPECT_EQ(window->EditID->Text(), "1");
        EXPECT_EQ(window->EditSpeed->Text(), "30");
        EXPECT_EQ(window->ComboBoxProtocol->ItemIndex(), 0);
        EXPECT_TRUE(window->CheckBoxDoubleStopCmd->Checked());
        EXPECT_FALSE(window->CheckBoxServer->Checked());
        EXPECT_FALSE(window->CheckBoxConnect->Checked());
        EXPECT_EQ(window->ButtonCustomCommand0->Caption(), "Menu");
        window->EditID->SetText("7");
        Close();

        switch (c.Fault) {
        case TFileFault::Directory:
            // It cannot be replaced; it and what it holds stay, and nothing is left beside it.
            EXPECT_TRUE(std::filesystem::is_directory(Ini()));
            EXPECT_EQ(ReadBytes(Ini() + "/inside"), "kept");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                    std::filesystem::directory_iterator()),
                      1);
            continue;
        case TFileFault::Unreadable: {
            struct stat info {};
            ASSERT_EQ(stat(Ini().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0u);
            chmod(Ini().c_str(), 0600);
            EXPECT_EQ(ReadBytes(Ini()), "[Settings]\r\nID=9\r\n");
            continue;
        }
        case TFileFault::Fifo:
            // Not read, so not replaced by what little the window knew.
            EXPECT_TRUE(std::filesystem::is_fifo(Ini()));
            continue;
        case TFileFault::Empty:
        case TFileFault::Noise:
            break;
        }
        // The settings were saved and are read back; the lines found before them stay, in
        // the UTF-8 that each line not in UTF-8 is read into.
        const std::string saved = ReadBytes(Ini());
        if (c.Fault == TFileFault::Empty) {
            EXPECT_EQ(saved.rfind("[Settings]\r\n", 0), 0u);
        }
        if (c.Fault == TFileFault::Noise) {
            TStringList kept;
            kept.SetText(Utf8OrWindows1250ToUtf8(Noise(NoiseBytes)));
            TStringList written;
            written.SetText(saved);
            ASSERT_GT(kept.Count(), 1000);
            ASSERT_GT(written.Count(), kept.Count());
            int same = 0;
            while (same < kept.Count() && kept[same] == written[same])
                ++same;
            EXPECT_EQ(same, kept.Count());
            EXPECT_EQ(written[kept.Count()], "[Settings]");
        }
        Start();
        EXPECT_EQ(window->EditID->Text(), "7");
        Close();
    }
}

// ---- the macro file

// Types the name into the next open prompt and presses Open; then, before the window reads
// the file, the fault is put in its place (the prompt would open a directory, not take it).
void AnswerOpenPrompt(const std::string& path, std::function<void()> then) {
    WhenModalShown([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "a modal window that is no file prompt: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        QLineEdit* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* open = buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Open);
        if (field == nullptr || open == nullptr) {
            ADD_FAILURE() << "the prompt's name field or Open button is missing";
            dialog->reject();
            return;
        }
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(path));
        // The completion list would take the click for itself.
        if (QCompleter* completer = field->completer();
            completer != nullptr && completer->popup()->isVisible())
            completer->popup()->hide();
        QTest::mouseClick(open, Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the prompt did not take the name";
            dialog->reject();
            return;
        }
        if (then)
            then();
    });
}

TEST_F(Faults, AMacroFileThatIsADirectoryEmptyNoisyUnreadableOrAFifoIsShownOrReadAndNothingElseIsLost) {
    TTempDir dir;
    std::vector<std::string> errors;
    Application->OnException = [&](TObject*, Exception* e) {
        EXPECT_NE(dynamic_cast<EFOpenError*>(e), nullptr) << e->Message;
        errors.push_back(e->Message);
    };
    ClickTab(form->PageControlBottom, form->TabSheetMacros);
    TStringList* macro = TFormOrbitonTest::MacroList(form);
    const auto load = [&](const std::string& path, std::function<void()> then) {
        errors.clear();
        AnswerOpenPrompt(path, std::move(then));
        Click(form->ButtonMacroLoad);
        Pump();
    };
    const auto macroHeld = [&] {
        return form->CheckBoxMacroPlay->Enabled() && form->CheckBoxMacroLoop->Enabled() &&
               form->ButtonMacroSave->Enabled() && form->ButtonMacroLoad->Enabled() &&
               form->CheckBoxMacroRecord->Enabled();
    };

    for (const TFileCase& c : FileCases) {
        SCOPED_TRACE(c.Name);
        const std::string good = dir.File("good.macro");
        WriteBytes(good, "100 01\r\n200 02\r\n");
        load(good, nullptr);
        ASSERT_EQ(macro->Count(), 2);
        ASSERT_TRUE(errors.empty());

        const std::string path = dir.File("fault.macro");
        WriteBytes(path, "5 09\r\n");
        bool possible = true;
        load(path, [&] { possible = MakeFault(c.Fault, path); });
        if (!possible) {
            std::cout << "skipped \"" << c.Name << "\": modes do not bind root\n";
            continue;
        }
        EXPECT_EQ(TFormOrbitonTest::MacroFileName(form), path);
        switch (c.Fault) {
        case TFileFault::Directory:
        case TFileFault::Unreadable:
        case TFileFault::Fifo:
            // The application object shows the file error; the macro and its controls stay.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("Cannot open file \"" + path + "\". ", 0), 0u) << errors[0];
            EXPECT_EQ(macro->Count(), 2);
            EXPECT_EQ(macro->Get(0), "100 01");
            EXPECT_EQ(form->LabelMacroLength->Caption(), "2");
            EXPECT_TRUE(macroHeld());
            break;
        case TFileFault::Empty:
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(macro->Count(), 0);
            EXPECT_EQ(form->LabelMacroLength->Caption(), "-");
            EXPECT_EQ(form->LabelMacroLengthTime->Caption(), "00:00");
            EXPECT_FALSE(form->CheckBoxMacroPlay->Enabled());
            EXPECT_FALSE(form->ButtonMacroSave->Enabled());
            break;
        case TFileFault::Noise: {
            // Every line is read, whatever it holds.
            EXPECT_TRUE(errors.empty());
            const int lines = LineCount(Noise(NoiseBytes));
            EXPECT_EQ(macro->Count(), lines);
            EXPECT_EQ(form->LabelMacroLength->Caption(), std::to_string(lines));
            EXPECT_FALSE(form->LabelMacroLengthTime->Caption().empty());
            EXPECT_TRUE(macroHeld());
            break;
        }
        }
        std::filesystem::remove_all(path);
    }
}

} // namespace
