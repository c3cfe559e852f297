// How long the main window takes to put a camera command on the link: from the press of a
// speed button, and from a web request through the command queue and the reader tick. The
// camera is the far end of a pseudo-terminal pinned as COM1, which has no wire time of its
// own; the wire time of a frame is printed beside the figures.
//
// bench_driving [presses [requests]]   (200 of each by default)
#include "OrbitonTestAccess.h"
#include "PtyPort.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "Unittipsocket.h"
#include "WebHandler.h"
#include "WebHarness.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CameraAddress = 1;
constexpr int Speed = 0x20;
constexpr int FrameBytes = 7;
constexpr int BitsPerByte = 10; // start, 8 data, stop
constexpr double ReaderTickMs = 250.0;
constexpr double PressGoalMs = 1.0;
constexpr int FrameTimeoutMs = 3000;

std::string PelcoD(int address, int command1, int command2, int data1, int data2) {
    const int sum = (address + command1 + command2 + data1 + data2) & 0xFF;
    const int bytes[] = {0xFF, address, command1, command2, data1, data2, sum};
    std::string frame;
    for (int b : bytes)
        frame.push_back(static_cast<char>(b));
    return frame;
}

const std::string LeftFrame = PelcoD(CameraAddress, 0x00, 0x04, Speed, 0x00);
const std::string StopFrame = PelcoD(CameraAddress, 0x00, 0x00, 0x00, 0x00);

double WireMs(int baud) {
    return 1000.0 * FrameBytes * BitsPerByte / baud;
}

double Ms(Clock::duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

// Nearest rank: the smallest sample that at least p of them do not exceed.
double Percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size())));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

// Reads the far end a byte at a time until what came ends with frame, and returns when the
// frame's last byte was in hand. Bytes before it (a resend of the command before) are
// counted in skipped. pump lets the window's loop turn while nothing comes; only the main
// thread may ask for it.
std::optional<Clock::time_point> AwaitFrame(TPtyPort& pty, const std::string& frame, bool pump,
                                            std::size_t* skipped = nullptr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(FrameTimeoutMs);
    std::string data;
    for (;;) {
        const std::string got = pty.Receive(1, pump ? 1 : 5);
        const auto now = Clock::now();
        if (!got.empty()) {
            data += got;
            if (data.size() >= frame.size() &&
                data.compare(data.size() - frame.size(), frame.size(), frame) == 0) {
                if (skipped != nullptr)
                    *skipped += data.size() - frame.size();
                return now;
            }
            continue;
        }
        if (now > deadline)
            return std::nullopt;
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

bool ParseCount(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 100000)
        return false;
    out = static_cast<int>(value);
    return true;
}

// The embedded server as the window runs it, serving the window's own command queue.
class TWebServer {
public:
    explicit TWebServer(TClientData* data) {
        winsock_ = StartupWinsock();
        listener_ = std::make_unique<TIPSocket>();
        TIPAddress address;
        StringToAddress(address, "127.0.0.1");
        address.Port = 0;
        TIPAddress bound;
        if (!listener_->Open() || !listener_->Bind(address) || !listener_->Listen(10) ||
            !listener_->GetLocalAddress(bound))
            return;
        port_ = bound.Port;
        server_ = std::make_unique<TServerThread>(listener_.get(), HandleWebRequest, false, data);
        server_->PollTimeoutMs = 100;
        if (!server_->Start())
            server_.reset();
    }
    ~TWebServer() {
        // The thread first: it waits for its connections, which use the socket.
        server_.reset();
        listener_.reset();
        if (winsock_)
            CleanupWinsock();
    }
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    bool Running() const { return server_ != nullptr; }
    int Port() const { return port_; }

private:
    std::unique_ptr<TIPSocket> listener_;
    std::unique_ptr<TServerThread> server_;
    int port_ = 0;
    bool winsock_ = false;
};

class TBench {
public:
    TBench() {
        EnsureApplication();
        pty_ = std::make_unique<TPtyPort>(1);
        // A settings file of this run's own, so no earlier run's choices come back.
        Application->SetExeNameForTesting(pty_->Dir().File("bench_driving"));
        form_ = new TFormOrbiton(Application);
        form_->AfterConstruction();
        LoadSettingsAsAtStart(form_);
        form_->Show();
        // One stop per release, which the samples read away.
        form_->CheckBoxDoubleStopCmd->SetChecked(false);
        Pump();
    }
    ~TBench() {
        form_->Free();
        Application->SetExeNameForTesting("");
        pty_.reset();
    }
    TBench(const TBench&) = delete;
    TBench& operator=(const TBench&) = delete;

    // Opens the link at 9600 as the operator does: the port settings, then "Połącz".
    bool OpenLink() {
        ClickTab(form_->PageControlBottom, form_->TabSheetSettings);
        ClickTab(form_->PageControlPortSettings, form_->TabSheetPortSettingsSerial);
        form_->ComboBoxPort->SetText(pty_->Name());
        form_->ComboBoxSpeed->SetText("9600");
        ClickTab(form_->PageControlTop, form_->TabSheetPTZDriver);
        form_->EditID->SetText(std::to_string(CameraAddress));
        form_->EditSpeed->SetText(std::to_string(Speed));
        Click(form_->CheckBoxConnect);
        Pump();
        return form_->CheckBoxConnect->Checked();
    }

    // Press to last byte. The far end is read only once the press has been handled, so a
    // sample also holds what the handler does after its write: an upper bound.
    bool Presses(int count, std::vector<double>& samples) {
        QWidget* button = form_->SpeedButtonLeft->Widget();
        for (int i = 0; i < count; ++i) {
            const auto t0 = Clock::now();
            QTest::mousePress(button, Qt::LeftButton);
            const auto t1 = AwaitFrame(*pty_, LeftFrame, true);
            QTest::mouseRelease(button, Qt::LeftButton);
            if (!t1)
                return Fail("press " + std::to_string(i + 1) + ": no frame at the far end");
            samples.push_back(Ms(*t1 - t0));
            if (!AwaitFrame(*pty_, StopFrame, true))
                return Fail("release " + std::to_string(i + 1) + ": no stop at the far end");
            Pump();
        }
        return true;
    }

    // Web request to frame: the requests come from a client thread while this thread runs
    // the window's loop, so the reader timer ticks as it does in the program.
    bool Requests(int count, std::vector<double>& samples, std::size_t& resends) {
        TWebServer server(&TFormOrbitonTest::ClientData(form_));
        if (!server.Running())
            return Fail("the web server did not start on 127.0.0.1");
        QEventLoop loop;
        std::string error;
        std::thread client([&] {
            error = Client(server.Port(), count, samples, resends);
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        client.join();
        return error.empty() || Fail(error);
    }

private:
    void ClickTab(TPageControl* pages, TTabSheet* page) {
        QTabBar* bar = pages->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page->PageIndex()).center());
        Pump();
    }

    static bool Fail(const std::string& what) {
        std::fprintf(stderr, "bench_driving: %s\n", what.c_str());
        return false;
    }

    // One request on a connection of its own; the answer is read after the frame came.
    static bool Answered(TRawClient& connection) {
        return connection.ReadAll(FrameTimeoutMs).rfind("HTTP/1.1 200 ", 0) == 0;
    }

    // Runs on the client thread; returns what went wrong, or "".
    std::string Client(int port, int count, std::vector<double>& samples, std::size_t& resends) {
        const std::string move = "GET /?cmd=1&id=" + std::to_string(CameraAddress) +
                                 "&speed=" + std::to_string(Speed) + " HTTP/1.0\r\n\r\n";
        const std::string stop = "GET /?cmd=0&id=" + std::to_string(CameraAddress) + " HTTP/1.0\r\n\r\n";
        std::mt19937 random(std::random_device{}());
        // The previous stop went out on a tick, so a pause spread over one tick puts the
        // next request at a random point of it.
        std::uniform_int_distribution<int> pauseUs(0, static_cast<int>(ReaderTickMs * 1000) - 1);
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            const std::string label = "request " + std::to_string(i + 1);
            if (!pty_->Receive(64, 0).empty())
                return label + ": the far end got bytes while nothing was driven";
            const auto t0 = Clock::now();
            TRawClient moving(port);
            if (!moving.Connected() || !moving.Send(move))
                return label + ": cannot send to 127.0.0.1:" + std::to_string(port);
            const auto t1 = AwaitFrame(*pty_, LeftFrame, false);
            if (!t1)
                return label + ": no frame at the far end";
            samples.push_back(Ms(*t1 - t0));
            if (!Answered(moving))
                return label + ": the server did not answer 200";
            // The command armed the repeater, which may resend it before the stop is drained.
            TRawClient stopping(port);
            if (!stopping.Connected() || !stopping.Send(stop))
                return label + ": cannot send the stop";
            if (!AwaitFrame(*pty_, StopFrame, false, &resends))
                return label + ": no stop at the far end";
            if (!Answered(stopping))
                return label + ": the server did not answer the stop with 200";
        }
        return {};
    }

    std::unique_ptr<TPtyPort> pty_;
    TFormOrbiton* form_ = nullptr;
};

void PrintRow(const char* name, const std::vector<double>& samples) {
    std::printf("%-24s %8zu %12.3f %12.3f\n", name, samples.size(), Percentile(samples, 0.5),
                Percentile(samples, 0.99));
}

int Run(int presses, int requests) {
    // Whatever the window would write under the configuration folder goes to a throwaway one.
    TTempDir config;
    TScopedEnv configHome("XDG_CONFIG_HOME", config.Path());
    Application->Initialize();

    std::vector<double> pressMs;
    std::vector<double> requestMs;
    std::size_t resends = 0;
    {
        TBench bench;
        if (!bench.OpenLink()) {
            std::fprintf(stderr, "bench_driving: the link to COM1 did not open\n");
            return 1;
        }
        if (!bench.Presses(presses, pressMs) || !bench.Requests(requests, requestMs, resends))
            return 1;
    }

    const double pressP99 = Percentile(pressMs, 0.99);
    const double requestP99 = Percentile(requestMs, 0.99);
    std::printf("Camera %d, Pelco-D, COM1 at 9600 baud on a pseudo-terminal (no wire time)\n", CameraAddress);
    std::printf("%-24s %8s %12s %12s\n", "", "samples", "median ms", "p99 ms");
    PrintRow("press to last byte", pressMs);
    PrintRow("web request to frame", requestMs);
    std::printf("wire time of one frame (%d bytes of %d bits): %.2f ms at 2400 baud, %.2f ms at 9600 baud\n",
                FrameBytes, BitsPerByte, WireMs(2400), WireMs(9600));
    std::printf("resends of the repeater read away before a stop: %zu\n", resends);
    std::printf("goal: press to last byte within %.0f ms beyond the wire time: p99 %.3f ms: %s\n",
                PressGoalMs, pressP99, pressP99 <= PressGoalMs ? "met" : "NOT met");
    std::printf("goal: web request to frame within one %.0f ms reader tick: p99 %.3f ms: %s\n", ReaderTickMs,
                requestP99, requestP99 <= ReaderTickMs ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int presses = 200;
    int requests = 200;
    if (argc > 3 || (argc > 1 && !ParseCount(argv[1], presses)) ||
        (argc > 2 && !ParseCount(argv[2], requests))) {
        std::fprintf(stderr, "usage: %s [presses [requests]]   (each a whole number from 1 to 100000)\n",
                     argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        return Run(presses, requests);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_driving: %s\n", e.what());
        return 1;
    }
}
