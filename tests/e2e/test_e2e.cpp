// The real program, started as a user starts it, in a real X server of the test's own (Xvfb
// without a window manager), driven only by X input: XTest clicks, drags, wheel notches and
// keys on its controls, and the close request a window manager sends. A pseudo-terminal is
// the camera, a plain HTTP client and headless Chromium use its web server, and the settings
// file beside the program carries the session to the next start. A picture of the screen at
// each step goes to the build's screenshots folder.
//
// Where each control stands comes from the window's own layout: the same main window, built
// in this process on the same X server with the same fonts, is measured once and put away.
#include "DrivingSupport.h"
#include "LoopbackHttp.h"
#include "Screenshots.h"
#include "TestSupport.h"
#include "XDesktop.h"
#include "XServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const int ScreenWidth = 1024;
const int ScreenHeight = 768;
const char* const MainTitle = "Orbiton 5.6 (Serwer)   KORMIL 2011";
const char* const CloseQuestion = "Uruchomiono serwer HTTP\n\nCzy potwierdzasz zamknięcie aplikacji?";

std::string serverError;    // why there is no X server, for every test to report
TXServer* screen = nullptr; // the test's Xvfb, made in main

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// ---- The layout, measured on the window built here

struct TLayout {
    std::map<std::string, QRect> Controls; // in the main window's client area
    QSize Box;                             // the close question
    QRect Yes, No;                         // its buttons, in the box

    QRect At(const std::string& name) const {
        const auto found = Controls.find(name);
        EXPECT_NE(found, Controls.end()) << "no place measured for " << name;
        return found != Controls.end() ? found->second : QRect();
    }
};

QRect PlaceIn(QWidget* window, QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QRect TabIn(QWidget* window, TPageControl* pages, TTabSheet* page) {
    QTabBar* bar = pages->Tabs()->tabBar();
    const QRect tab = bar->tabRect(page->PageIndex());
    return QRect(bar->mapTo(window, tab.topLeft()), tab.size());
}

TLayout MeasureLayout() {
    TLayout layout;
    EnsureApplication();
    auto* form = new TFormOrbiton(Application);
    form->AfterConstruction();
    LoadSettingsAsAtStart(form);
    form->Show();
    QWidget* window = form->Widget()->window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    Pump();
    auto keep = [&](const char* name, TControl* control) {
        layout.Controls[name] = PlaceIn(window, control->Widget());
    };
    auto keepTab = [&](const char* name, TPageControl* pages, TTabSheet* page) {
        layout.Controls[name] = TabIn(window, pages, page);
    };

    keep("SpeedButtonRight", form->SpeedButtonRight);
    keep("SpeedButtonLeft", form->SpeedButtonLeft);
    keep("SpeedButtonStop", form->SpeedButtonStop);
    keep("RadioButtonSetPreset", form->RadioButtonSetPreset);
    keep("ButtonPreset3", form->ButtonPreset3);
    keep("ButtonPreset4", form->ButtonPreset4);
    keep("ButtonCustomCommand0", form->ButtonCustomCommand0);
    keep("ButtonChangeID7", form->ButtonChangeID7);
    keep("PanelJoyPane", form->PanelJoyPane);
    keep("PanelJoyButton", form->PanelJoyButton);
    keep("LabelPresets", form->LabelPresets);
    keepTab("TabAnalyzer", form->PageControlTop, form->TabSheetPelcoAnalyzer);
    keepTab("TabMacros", form->PageControlBottom, form->TabSheetMacros);

    // Only the page on view has its place: each page is shown before it is measured.
    form->PageControlBottom->SetActivePage(form->TabSheetMacros);
    Pump();
    keep("CheckBoxMacroRecord", form->CheckBoxMacroRecord);
    keep("CheckBoxMacroPlay", form->CheckBoxMacroPlay);
    form->PageControlTop->SetActivePage(form->TabSheetPelcoAnalyzer);
    form->PageControlTopChange(form->PageControlTop);
    Pump();
    keep("PanelAnalyzerLeft", form->PanelAnalyzerLeft);
    keep("PanelFramePelcoD", form->PanelFramePelcoD);
    form->PageControlTop->SetActivePage(form->TabSheetPTZDriver);
    form->PageControlTopChange(form->PageControlTop);
    Pump();

    // The close question as the program asks it, answered No here.
    WhenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box->windowHandle()));
        layout.Box = box->size();
        layout.Yes = PlaceIn(box, box->button(QMessageBox::Yes));
        layout.No = PlaceIn(box, box->button(QMessageBox::No));
        box->button(QMessageBox::No)->click();
    });
    Application->MessageBox(CloseQuestion, Application->Title(), MB_YESNO | MB_DEFBUTTON2);
    form->Free();
    Pump();
    return layout;
}

const TLayout& Layout() {
    static const TLayout layout = MeasureLayout();
    return layout;
}

// ---- Child processes

// A process of its own: its standard output and error go to a file, or, with pipes, its
// input and output are the test's.
class TChild {
public:
    TChild() = default;
    ~TChild() { Stop(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // "" when it runs, else why not.
    std::string Start(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& logFile) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        const bool piped = logFile.empty();
        if (piped && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
            return std::strerror(errno);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (piped) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        // Nothing of the test's (the terminal's own side, sockets) goes to the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!dir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (piped) {
            close(in[0]);
            close(out[1]);
            in_ = in[1];
            out_ = out[0];
            fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
        }
        if (error != 0) {
            pid_ = -1;
            Stop();
            return std::strerror(error);
        }
        return std::string();
    }

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            status_ = status;
        }
        return pid_ > 0;
    }
    // Waits for the end; the wait status, or -1 when it still runs after timeoutMs.
    int Wait(int timeoutMs) {
        WaitFor([this] { return !Running(); }, timeoutMs);
        return pid_ > 0 ? -1 : status_;
    }

    bool WriteLine(const std::string& line) {
        const std::string data = line + "\n";
        std::size_t sent = 0;
        while (in_ >= 0 && sent < data.size()) {
            const ssize_t n = write(in_, data.data() + sent, data.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return sent == data.size();
    }
    // One line of its output without its end; false when it ended or timeoutMs passed.
    bool ReadLine(std::string& line, int timeoutMs) {
        const auto end = Clock::now() + milliseconds(timeoutMs);
        for (;;) {
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            if (out_ < 0 || Clock::now() > end)
                return false;
            pollfd item{out_, POLLIN, 0};
            poll(&item, 1, 20);
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(out_);
                out_ = -1;
            }
        }
    }

    // Asks it to end (its input closes, then SIGTERM), then insists.
    void Stop() {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
        if (Running()) {
            if (out_ < 0)
                kill(pid_, SIGTERM);
            if (Wait(out_ < 0 ? 20000 : 5000) == -1) {
                kill(pid_, SIGTERM);
                if (Wait(5000) == -1) {
                    kill(pid_, SIGKILL);
                    Wait(5000);
                }
            }
        }
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// ---- Loopback HTTP

bool ServesThePage(int port) {
    const std::string answer = HttpGet(port, "/");
    return answer.rfind("HTTP/1.", 0) == 0 && answer.find(" 200 ") != std::string::npos &&
           answer.find(MainTitle) != std::string::npos;
}

// ---- Frames at the far end

// A frame that comes between min and max times in a row (max -1: any number).
struct TRun {
    std::string Frame;
    int Min;
    int Max;
};

bool Matches(const std::string& got, const std::vector<TRun>& runs) {
    std::size_t at = 0;
    for (const TRun& run : runs) {
        int count = 0;
        while ((run.Max < 0 || count < run.Max) && got.compare(at, run.Frame.size(), run.Frame) == 0) {
            at += run.Frame.size();
            ++count;
        }
        if (count < run.Min)
            return false;
    }
    return at == got.size();
}

// "FF 01 00 02 14 00 17 | ...": the bytes cut into Pelco-D frames where they are some.
std::string Describe(const std::string& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t size = 1;
        if (static_cast<unsigned char>(bytes[at]) == 0xFF && at + 7 <= bytes.size()) {
            unsigned sum = 0;
            for (std::size_t i = at + 1; i < at + 6; ++i)
                sum += static_cast<unsigned char>(bytes[i]);
            if ((sum & 0xFF) == static_cast<unsigned char>(bytes[at + 6]))
                size = 7;
        }
        if (!text.empty())
            text += size == 7 || text.back() == '|' ? " | " : " ";
        text += Hex(bytes.substr(at, size));
        at += size;
    }
    return text.empty() ? "nothing" : text;
}

std::string Describe(const std::vector<TRun>& runs) {
    std::string text;
    for (const TRun& run : runs) {
        if (!text.empty())
            text += ", then ";
        text += Hex(run.Frame);
        if (run.Min == run.Max)
            text += " x" + std::to_string(run.Min);
        else
            text += " x" + std::to_string(run.Min) + (run.Max < 0 ? "+" : ".." + std::to_string(run.Max));
    }
    return text;
}

// Camera 1 at the speed of the settings file below; the web page's own default speed.
const int Speed = 20;
const int WebSpeed = 32;
std::string Stop(int id = 1) {
    return PelcoD(id, 0x00, 0x00, 0x00, 0x00);
}
std::string Preset(int command2, int number) {
    return PelcoD(1, 0x00, command2, 0x00, number);
}
const std::string RawCommand = Bytes({0xA5, 0x5A, 0x01, 0x02, 0x03});

// Two digits, so that the pictures sort in their order.
std::string Number(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// ---- The settings file

std::map<std::string, std::string> ReadSettings(const std::string& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[Settings]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inSection && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// ---- The fixture: the program in its own folder with the camera on COM1

class OrbitonUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!serverError.empty())
            FAIL() << serverError;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        x = std::make_unique<TXDesktop>();
        ASSERT_TRUE(x->Ready()) << "no connection to the X server, or no XTest";
        layout = &Layout();
        ASSERT_FALSE(layout->Box.isEmpty()) << "the close question could not be measured";
        ASSERT_TRUE(x->WindowsOf(getpid()).empty()) << "the measured window is still on the screen";

        pty = std::make_unique<TPtyPort>(1);
        program = app.File("orbiton");
        std::filesystem::copy_file(ORBITON_BINARY, program);
        settings = app.File("orbiton.ini");
        port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        std::ofstream ini(settings);
        ini << "[Settings]\n"
               "Left=40\nTop=30\nPort=COM1\nPortSpeed=9600\nID=1\nPTZSpeed="
            << Speed
            << "\nDoubleStop=1\nProtocol=0\nPageControlTopPageIndex=0\n"
               "ServerHTTPLocalPort="
            << port
            << "\nServerHTTPLocalAddress=127.0.0.1\nServerHTTP=1\n"
               "CustomCommandType0=0\nCustomCommandCaption0=Raw\nCustomCommandPresetID0=90\n"
               "CustomCommandBytes0=A55A010203\n"
               "SocketMode=0\nConnected=1\n";
        ini.close();
        QDir().mkpath(SCREENSHOT_DIR);
    }

    void TearDown() override {
        browser.Stop();
        if (orbiton.Running()) {
            orbiton.Stop();
        }
        if (HasFailure())
            ShowProgramLog();
        x.reset();
    }

    void ShowProgramLog() {
        std::ifstream in(app.File("orbiton.log"));
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!log.empty())
            std::fprintf(stderr, "---- the program's output\n%s----\n", log.c_str());
    }

    // The pictures of this test are e2e-<name>-<step number>-<step>.png.
    void NamePictures(const std::string& name) {
        shotPrefix = std::string(SCREENSHOT_DIR) + "/e2e-" + name + "-";
    }

    // Starts the copy as a user does and waits for its window; the window is then on view
    // with its settings applied.
    void StartProgram() {
        ASSERT_EQ(orbiton.Start({program}, app.Path(), app.File("orbiton.log")), "");
        ASSERT_TRUE(WaitFor(
            [this] {
                for (unsigned long w : x->WindowsOf(orbiton.Pid()))
                    if (x->Title(w) == MainTitle) {
                        window = w;
                        return true;
                    }
                return !orbiton.Running();
            },
            30000))
            << "no main window within 30 s";
        ASSERT_TRUE(orbiton.Running()) << "the program ended at start";
        ASSERT_TRUE(x->Geometry(window, place));
        EXPECT_EQ(place.X, 40) << "the window stands where the settings put it";
        EXPECT_EQ(place.Y, 30);
        EXPECT_EQ(place.Width, 344);
        EXPECT_EQ(place.Height, 434);
    }

    // Screen coordinates of a point of a control, the centre by default.
    QPoint On(const std::string& name) const { return On(layout->At(name).center()); }
    QPoint On(QPoint inWindow) const { return QPoint(place.X, place.Y) + inWindow; }
    // Where a check box or radio button takes a click: on its box, at its left end.
    QPoint OnBox(const std::string& name) const {
        const QRect r = layout->At(name);
        return On(QPoint(r.left() + 7, r.center().y()));
    }

    // The pointer over the point and over the program's window there, nothing in between.
    void PointAt(QPoint p, unsigned long target = 0) {
        x->MoveTo(p.x(), p.y());
        const unsigned long expected = target != 0 ? target : window;
        EXPECT_TRUE(WaitFor([&] { return x->WindowAt(p.x(), p.y()) == expected; }, 5000))
            << "another window covers " << p.x() << "," << p.y();
    }
    // Away from every window, so that no hint pops up where the next click goes.
    void Park() { x->MoveTo(ScreenWidth - 20, ScreenHeight - 20); }
    void ClickAt(QPoint p, unsigned long target = 0) {
        PointAt(p, target);
        x->Button(1, true);
        x->Button(1, false);
        Park();
    }

    // ---- The far end

    // What came since the last look.
    void Read() { far += pty->Receive(1 << 16, 5); }
    bool WaitForBytes(const std::function<bool(const std::string&)>& done, int timeoutMs = 10000) {
        return WaitFor(
            [&] {
                Read();
                return done(far);
            },
            timeoutMs);
    }
    std::size_t Count(const std::string& frame) const {
        std::size_t n = 0;
        for (std::size_t at = far.find(frame); at != std::string::npos; at = far.find(frame, at + 1))
            ++n;
        return n;
    }
    // The far end got exactly these frames since the last step, and then nothing for quietMs;
    // the next step starts from nothing.
    void ExpectFrames(const std::vector<TRun>& runs, const std::string& what, int quietMs = 700) {
        WaitForBytes([&](const std::string& got) { return Matches(got, runs); });
        std::size_t size = far.size();
        auto quiet = Clock::now();
        const auto limit = quiet + std::chrono::seconds(15);
        while (Clock::now() - quiet < milliseconds(quietMs) && Clock::now() < limit) {
            Read();
            if (far.size() != size) {
                size = far.size();
                quiet = Clock::now();
            }
            if (!Matches(far, runs) && far.size() > 4096)
                break;
        }
        EXPECT_TRUE(Matches(far, runs))
            << what << ": expected " << Describe(runs) << "; the camera got " << Describe(far);
        far.clear();
    }

    // ---- The screen

    QImage Screen() {
        std::string error;
        const QImage image = ReadXwd(screen->FrameBufferFile(), error);
        EXPECT_FALSE(image.isNull()) << error;
        return image;
    }
    // The screen once it has stopped changing (or after two seconds), cut to the program's
    // windows, saved as the step's picture.
    QImage Shot(const std::string& step) {
        const QRect area = Area();
        QImage last = Screen().copy(area);
        const auto end = Clock::now() + milliseconds(2000);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(100));
            const QImage now = Screen().copy(area);
            if (now == last)
                break;
            last = now;
        }
        Save(last, step);
        return last;
    }
    // The program's windows with a margin.
    QRect Area() {
        QRect area;
        for (unsigned long w : x->WindowsOf(orbiton.Pid())) {
            TXRect r;
            if (x->Geometry(w, r))
                area |= QRect(r.X, r.Y, r.Width, r.Height);
        }
        if (area.isEmpty())
            area = QRect(0, 0, ScreenWidth, ScreenHeight);
        return area.adjusted(-10, -10, 10, 10) & QRect(0, 0, ScreenWidth, ScreenHeight);
    }
    void Save(const QImage& image, const std::string& step) {
        const std::string file = shotPrefix + Number(++shots) + "-" + step + ".png";
        EXPECT_TRUE(image.save(QString::fromStdString(file), "PNG")) << file;
    }
    // How much of a control is yellow on the screen (0..1).
    double YellowPart(const QImage& image, const std::string& name) {
        const QRect r = layout->At(name).translated(place.X, place.Y);
        int yellow = 0;
        for (int py = r.top(); py <= r.bottom(); ++py)
            for (int px = r.left(); px <= r.right(); ++px) {
                const QRgb c = image.pixel(px, py);
                yellow += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 90;
            }
        return r.isEmpty() ? 0 : double(yellow) / (r.width() * r.height());
    }

    // ---- The close question

    // The question box, once it is on view; 0 when none came within timeoutMs.
    unsigned long QuestionBox(int timeoutMs = 10000) {
        unsigned long box = 0;
        WaitFor(
            [&] {
                for (unsigned long w : x->WindowsOf(orbiton.Pid()))
                    if (w != window)
                        box = w;
                return box != 0;
            },
            timeoutMs);
        return box;
    }
    // Answers the question with the button of that place, as the user clicks it.
    void Answer(unsigned long box, const QRect& button) {
        TXRect r;
        ASSERT_TRUE(x->Geometry(box, r));
        EXPECT_EQ(QSize(r.Width, r.Height), layout->Box) << "the box is not the one measured";
        ClickAt(QPoint(r.X, r.Y) + button.center(), box);
    }

    std::unique_ptr<TXDesktop> x;
    const TLayout* layout = nullptr;
    std::unique_ptr<TPtyPort> pty;
    TTempDir app;
    std::string program, settings, shotPrefix;
    int port = 0;
    int shots = 0;
    TChild orbiton;
    TChild browser;
    unsigned long window = 0;
    TXRect place;
    std::string far; // the camera's bytes not yet checked
};

TEST_F(OrbitonUnderX, EveryKindOfInputPutsExactlyItsFramesOnTheLink) {
    NamePictures("drive");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    EXPECT_TRUE(ServesThePage(port)) << "the server of the settings runs before the window shows";
    {
        // The real window is the one measured: the joystick pane's cross-hair is where the
        // measured layout has it (the pane's two bevels, then the paint box's line at 93).
        const QImage first = Shot("started");
        const QRect pane = layout->At("PanelJoyPane").translated(10, 10);
        EXPECT_EQ(first.pixel(pane.left() + 95, pane.top() + 20) & 0xFFFFFF, 0u);
        EXPECT_NE(first.pixel(pane.left() + 60, pane.top() + 20) & 0xFFFFFF, 0u);
    }
    Park();

    {
        SCOPED_TRACE("a speed button held and let go");
        const std::string right = PelcoD(1, 0x00, 0x02, Speed, 0x00);
        PointAt(On("SpeedButtonRight"));
        x->Button(1, true);
        EXPECT_TRUE(WaitForBytes([&](const std::string&) { return Count(right) >= 2; }))
            << "held, the frame comes again every 250 ms";
        Shot("speed-button-held");
        x->Button(1, false);
        Park();
        ExpectFrames({{right, 2, -1}, {Stop(), 2, 2}}, "speed button");
    }
    {
        SCOPED_TRACE("Ustaw, then a preset button");
        ClickAt(OnBox("RadioButtonSetPreset"));
        Shot("set-preset-chosen");
        ClickAt(On("ButtonPreset3"));
        ExpectFrames({{Preset(0x03, 3), 1, 1}}, "Ustaw and preset 3");
        ClickAt(On("ButtonPreset4"));
        ExpectFrames({{Preset(0x07, 4), 1, 1}}, "preset 4, back in Idź");
        Shot("preset-mode-back");
    }
    {
        SCOPED_TRACE("the raw user command");
        ClickAt(On("ButtonCustomCommand0"));
        ExpectFrames({{RawCommand, 1, 1}}, "user command 0");
    }
    {
        SCOPED_TRACE("Ctrl + keypad 8 with Num Lock on");
        ASSERT_TRUE(x->SetNumLock(true)) << "Num Lock cannot be switched on";
        x->Focus(window);
        const std::string up = PelcoD(1, 0x00, 0x08, 0x00, Speed);
        ASSERT_TRUE(x->Key("Control_L", true));
        ASSERT_TRUE(x->Key("KP_8", true));
        EXPECT_TRUE(WaitForBytes([&](const std::string&) { return Count(up) >= 1; }));
        x->Key("KP_8", false);
        x->Key("Control_L", false);
        ExpectFrames({{up, 1, -1}, {Stop(), 2, 2}}, "Ctrl + keypad 8");
        Shot("keyboard");
    }
    {
        SCOPED_TRACE("a joystick drag");
        // 40 pixels give the input 34 past the dead zone, 34 * 64 / 75 = speed 29; 41 the same.
        const std::string right = PelcoD(1, 0x00, 0x02, 29, 0x00);
        const std::string rightDown = PelcoD(1, 0x00, 0x12, 29, 29);
        const QPoint knob = On("PanelJoyButton");
        PointAt(knob);
        x->Button(1, true);
        // The press takes the pointer's place as the origin when the program reads it: the
        // drag starts once the knob shows it is held (dark).
        EXPECT_TRUE(WaitFor([&] { return qGray(Screen().pixel(knob + QPoint(4, 4))) < 80; }, 10000))
            << "the knob does not turn dark when pressed";
        x->MoveTo(knob.x() + 40, knob.y());
        EXPECT_TRUE(WaitForBytes([&](const std::string&) { return Count(right) >= 2; }))
            << "held still, the knob's frame comes again";
        Shot("joystick-held");
        // A move within 100 ms of the last send only moves the knob: move again until one goes.
        bool sent = false;
        for (int nudge = 0; !sent && nudge < 30; ++nudge) {
            x->MoveTo(knob.x() + 40, knob.y() + 40 + nudge % 2);
            sent = WaitForBytes([&](const std::string&) { return Count(rightDown) >= 1; }, 300);
        }
        EXPECT_TRUE(sent) << "no frame for the knob moved down as well";
        x->Button(1, false);
        Park();
        ExpectFrames({{right, 2, -1}, {rightDown, 1, -1}, {Stop(), 2, 2}}, "joystick");
    }
    {
        SCOPED_TRACE("a wheel notch each way");
        // Button 4 turns the wheel away from the user: zoom in; button 5 zooms out.
        for (const auto& [button, command2] : {std::pair{4, 0x20}, std::pair{5, 0x40}}) {
            PointAt(On("LabelPresets"));
            x->Button(button, true);
            x->Button(button, false);
            Park();
            ExpectFrames({{PelcoD(1, 0x00, command2, 0x00, 0x00), 1, 1}, {Stop(), 2, 2}},
                         "wheel button " + std::to_string(button));
        }
    }
    {
        SCOPED_TRACE("a macro recorded and played back");
        ClickAt(On("TabMacros"));
        ClickAt(OnBox("CheckBoxMacroRecord"));
        Shot("macro-recording");
        const std::string left = PelcoD(1, 0x00, 0x04, Speed, 0x00);
        PointAt(On("SpeedButtonLeft"));
        x->Button(1, true);
        EXPECT_TRUE(WaitForBytes([&](const std::string&) { return Count(left) >= 2; }));
        x->Button(1, false);
        Park();
        EXPECT_TRUE(WaitForBytes([&](const std::string&) { return Count(Stop()) >= 2; }));
        const std::string recorded = far;
        ExpectFrames({{left, 2, -1}, {Stop(), 2, 2}}, "while recording");
        ClickAt(OnBox("CheckBoxMacroRecord"));
        Shot("macro-recorded");

        ClickAt(OnBox("CheckBoxMacroPlay"));
        EXPECT_TRUE(
            WaitForBytes([&](const std::string& got) { return got.size() >= recorded.size(); }, 20000));
        ExpectFrames({{recorded, 1, 1}}, "the macro played back");
        Shot("macro-played");
    }
    if (std::getenv("ORBITON_NO_BROWSER") != nullptr) {
        std::fprintf(stderr, "ORBITON_NO_BROWSER is set: no command from the web page\n");
    } else {
        SCOPED_TRACE("a command from the web page in headless Chromium");
        const std::string node = FindOnPath("node");
        ASSERT_FALSE(node.empty()) << "node is not on PATH: install Node.js (./orbiton.sh test does)";
        ASSERT_FALSE(FindOnPath("chromium").empty())
            << "chromium is not on PATH: install Chromium (./orbiton.sh test does)";
        ASSERT_TRUE(
            std::filesystem::exists(std::string(BROWSER_DIR) + "/node_modules/playwright-core/package.json"))
            << "playwright-core is missing: run `npm ci` in " << BROWSER_DIR << " (./orbiton.sh test does)";
        ASSERT_EQ(browser.Start({node, std::string(BROWSER_DIR) + "/webpanel.mjs",
                                 "http://127.0.0.1:" + std::to_string(port)},
                                "", ""),
                  "");
        auto ask = [&](const std::string& request) {
            std::string line;
            EXPECT_TRUE(browser.WriteLine(request) && browser.ReadLine(line, 30000))
                << "no answer from the browser script to " << request;
            const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            EXPECT_TRUE(answer.value("ok").toBool()) << request << ": " << line;
            return answer;
        };
        const QJsonObject page = ask(R"({"op":"open","path":"/"})");
        EXPECT_EQ(page.value("status").toInt(), 200);
        EXPECT_EQ(page.value("fields").toObject().value("speed").toString(), QString::number(WebSpeed));
        ask(R"({"op":"screenshot","file":")" + shotPrefix + Number(++shots) + "-web-page.png\"}");
        ask(R"({"op":"click","button":"up"})");
        ask(R"({"op":"click","button":"stop"})");
        ask(R"({"op":"click","button":"preset5"})");
        ExpectFrames(
            {{PelcoD(1, 0x00, 0x08, 0x00, WebSpeed), 1, -1}, {Stop(), 1, 1}, {Preset(0x07, 5), 1, 1}},
            "web page");
        browser.Stop();
    }
    {
        SCOPED_TRACE("a frame from the camera lights the analyzer");
        ClickAt(On("TabAnalyzer"));
        EXPECT_TRUE(WaitFor([&] { return x->Geometry(window, place) && place.Height == 363; }, 5000))
            << "the analyzer page is 363 high";
        const std::string left = PelcoD(1, 0x00, 0x04, 0x20, 0x00);
        // Each frame lights the panels for a second, fading: the picture is the one that
        // showed them lit.
        QImage image;
        auto lit = [&] {
            image = Screen();
            return YellowPart(image, "PanelAnalyzerLeft") > 0.3 &&
                   YellowPart(image, "PanelFramePelcoD") > 0.3;
        };
        bool seen = false;
        for (auto end = Clock::now() + std::chrono::seconds(10); !seen && Clock::now() < end;) {
            ASSERT_TRUE(pty->Send(left));
            seen = WaitFor(lit, 400);
        }
        EXPECT_TRUE(seen) << "the left and Pelco D panels are not yellow on the screen";
        Save(image.copy(Area()), "analyzer-lit");
        EXPECT_TRUE(WaitFor([&] { return YellowPart(Screen(), "PanelFramePelcoD") < 0.05; }, 10000))
            << "the panel fades back once the frames stop";
        Read();
        EXPECT_EQ(Describe(far), "nothing") << "the analyzer sends nothing back";
    }

    // The end of the session: no question, the program ends cleanly.
    kill(orbiton.Pid(), SIGTERM);
    const int status = orbiton.Wait(20000);
    ASSERT_NE(status, -1) << "still running 20 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST_F(OrbitonUnderX, ClosingAsksWhileTheServerRunsAndTheNextStartRestoresTheSession) {
    NamePictures("session");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(ServesThePage(port));
    Park();
    ClickAt(On("ButtonChangeID7"));
    ClickAt(On("SpeedButtonStop"));
    ExpectFrames({{Stop(7), 1, 1}}, "stop to the camera chosen by its address button");
    Shot("camera-7");

    ASSERT_TRUE(x->TakesDeleteWindow(window)) << "a window manager would not ask this window to close";
    {
        SCOPED_TRACE("the close request answered No");
        x->AskToClose(window);
        const unsigned long box = QuestionBox();
        ASSERT_NE(box, 0u) << "no question on the close request";
        EXPECT_EQ(x->Title(box), "Orbiton");
        Shot("close-question");
        Answer(box, layout->No);
        EXPECT_TRUE(WaitFor([&] { return x->WindowsOf(orbiton.Pid()).size() == 1; }, 10000))
            << "the question stays after No";
        // No changes nothing: the window, its server and its link work on.
        EXPECT_TRUE(ServesThePage(port));
        ClickAt(On("SpeedButtonStop"));
        ExpectFrames({{Stop(7), 1, 1}}, "after No");
        EXPECT_TRUE(orbiton.Running()) << "No ended the program";
        EXPECT_EQ(x->WindowsOf(orbiton.Pid()), std::vector<unsigned long>{window});
        Shot("after-no");
    }
    {
        SCOPED_TRACE("the close request answered Yes");
        x->AskToClose(window);
        const unsigned long box = QuestionBox();
        ASSERT_NE(box, 0u) << "no question on the second close request";
        Answer(box, layout->Yes);
        const int status = orbiton.Wait(20000);
        ASSERT_NE(status, -1) << "Yes did not end the program within 20 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }

    std::map<std::string, std::string> saved = ReadSettings(settings);
    const std::map<std::string, std::string> expected = {
        {"Left", "40"},
        {"Top", "30"},
        {"Port", "COM1"},
        {"PortSpeed", "9600"},
        {"ID", "7"},
        {"PTZSpeed", std::to_string(Speed)},
        {"DoubleStop", "1"},
        {"PageControlTopPageIndex", "0"},
        {"ServerHTTPLocalPort", std::to_string(port)},
        {"ServerHTTPLocalAddress", "127.0.0.1"},
        {"ServerHTTP", "1"},
        {"CustomCommandType0", "0"},
        {"CustomCommandCaption0", "Raw"},
        {"CustomCommandBytes0", "A55A010203"},
        {"SocketMode", "0"},
        {"Connected", "1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(saved[key], value) << key;

    {
        SCOPED_TRACE("the next start");
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        Shot("restarted");
        EXPECT_TRUE(ServesThePage(port)) << "the server runs again on its port";
        ClickAt(On("SpeedButtonStop"));
        ExpectFrames({{Stop(7), 1, 1}}, "the link open again, to camera 7");
        kill(orbiton.Pid(), SIGTERM);
        const int status = orbiton.Wait(20000);
        ASSERT_NE(status, -1) << "still running 20 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }
}

} // namespace

// The X server comes before the Qt application, which the test environment creates: the
// window measured here and the program share it, so both lay out with the same fonts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The folder outlives the server, which removes its file on the way out.
    std::unique_ptr<TTempDir> frameBuffer;
    TXServer server;
    if (!GTEST_FLAG_GET(list_tests)) {
        frameBuffer = std::make_unique<TTempDir>();
        UseXDisplay(server.Start(ScreenWidth, ScreenHeight, frameBuffer->Path(), serverError));
        screen = &server;
    }
    return RUN_ALL_TESTS();
}
