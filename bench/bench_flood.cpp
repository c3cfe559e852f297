// What a camera that floods its TCP link costs the main window while every block is logged
// ("Pokazuj rozkazy") and the analyzer page is shown: clicks on the window from outside its
// loop (the worst time from the click to its handler), the longest reader tick, the growth
// of the resident memory, and the log's line count when the flood stops and after the
// log cleaner's next tick. The camera is the loopback camera of the tests.
//
// bench_flood [seconds [frames|mixed]]   (60 s of frames by default)
#include "LoopbackCamera.h"
#include "OrbitonTestAccess.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto ClickEvery = 390ms;
constexpr auto MemoryEvery = 100ms;
constexpr double ClickGoalMs = 1000.0;
constexpr double MemoryGoalMiB = 50.0;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// What the camera sends over and over: frames alone (a Pelco-D and a Pelco-P one), or frames
// mixed with stray bytes and a frame cut short, which makes long lines of other data.
std::string FloodChunk(bool mixed) {
    const std::string frames = Bytes({0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29}) +
                               Bytes({0xA0, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x01 ^ 0xA0 ^ 0xAF});
    return mixed ? frames + Bytes({0x55, 0x56, 0xFF, 0x01}) : frames;
}

double Ms(Clock::duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

bool ParseSeconds(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 3600)
        return false;
    out = static_cast<int>(value);
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "bench_flood: %s\n", what);
    return 1;
}

class TWindow {
public:
    explicit TWindow(const std::string& exeName) {
        EnsureApplication();
        Application->SetExeNameForTesting(exeName);
        form = new TFormOrbiton(Application);
        form->AfterConstruction();
        LoadSettingsAsAtStart(form);
        form->Show();
        Pump();
    }
    ~TWindow() {
        form->Free();
        Application->SetExeNameForTesting("");
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    void ClickTab(TPageControl* pages, TTabSheet* page) {
        QTabBar* bar = pages->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page->PageIndex()).center());
        Pump();
    }

    // As the operator does: the TCP page, the camera's address, "Połącz", "Pokazuj rozkazy",
    // then the analyzer above the log.
    bool Connect(int port) {
        ClickTab(form->PageControlBottom, form->TabSheetSettings);
        ClickTab(form->PageControlPortSettings, form->TabSheetPortSettingsTCP);
        form->EditRemoteHost->SetText("127.0.0.1");
        form->EditRemotePort->SetText(std::to_string(port));
        if (!form->CheckBoxShowCmd->Checked())
            Click(form->CheckBoxShowCmd);
        ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
        Click(form->CheckBoxConnect);
        Pump();
        ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
        ClickTab(form->PageControlBottom, form->TabSheetMessages);
        return form->CheckBoxConnect->Checked() && form->CheckBoxShowCmd->Checked();
    }

    int LogLines() const { return form->Memo->Lines()->Count(); }

    TFormOrbiton* form = nullptr;
};

struct TFigures {
    int Clicks = 0;
    int Handled = 0;
    double WorstClickMs = 0;
    double LongestTickMs = 0;
    int Ticks = 0;
    long RssBeforeKiB = 0;
    long RssPeakKiB = 0;
    int LinesAtEnd = 0;
    int LinesBeforeCleaner = 0;
    int LinesAfterCleaner = -1;
    int MostLines = 0;
};

int Run(int seconds, bool mixed) {
    TTempDir dir;
    // Whatever the window would write under the configuration folder goes to a throwaway one.
    TScopedEnv configHome("XDG_CONFIG_HOME", dir.Path());
    Application->Initialize();
    TLoopbackCamera camera;
    TFigures figures;
    {
        TWindow window(dir.File("bench_flood"));
        TFormOrbiton* form = window.form;
        if (!window.Connect(camera.Port()) || !camera.WaitForConnection())
            return Fail("the link to the loopback camera did not open");

        // The reader's and the cleaner's ticks, timed and counted around the window's own handlers.
        const TNotifyEvent reader = form->TimerDataReader->OnTimer;
        form->TimerDataReader->OnTimer = [&](TObject* sender) {
            const auto t0 = Clock::now();
            reader(sender);
            figures.LongestTickMs = std::max(figures.LongestTickMs, Ms(Clock::now() - t0));
            ++figures.Ticks;
            figures.MostLines = std::max(figures.MostLines, window.LogLines());
        };
        bool flooding = true;
        bool cleaned = false;
        const TNotifyEvent cleaner = form->TimerMemoCleaner->OnTimer;
        form->TimerMemoCleaner->OnTimer = [&](TObject* sender) {
            const int before = window.LogLines();
            cleaner(sender);
            if (!flooding && !cleaned) {
                figures.LinesBeforeCleaner = before;
                figures.LinesAfterCleaner = window.LogLines();
                cleaned = true;
            }
        };

        // A click on the tab of the page shown: handled by the tab bar, changes nothing.
        QTabBar* bar = form->PageControlTop->Tabs()->tabBar();
        const QPointF centre = QRectF(bar->tabRect(form->TabSheetPelcoAnalyzer->PageIndex())).center();
        std::mutex mutex;
        std::vector<Clock::time_point> posted;
        std::vector<Clock::time_point> handled;
        const auto connection = QObject::connect(bar, &QTabBar::tabBarClicked, [&](int) {
            std::lock_guard lock(mutex);
            handled.push_back(Clock::now());
        });

        figures.RssBeforeKiB = ResidentKiB();
        std::atomic<long> rssPeak = figures.RssBeforeKiB;
        std::atomic<bool> stop = false;
        camera.StartFlood(FloodChunk(mixed));
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        // The user clicks and the memory is looked at from outside the loop, so a click
        // waits while a handler runs.
        std::thread user([&] {
            auto nextClick = start + ClickEvery;
            while (!stop && Clock::now() < end) {
                std::this_thread::sleep_for(MemoryEvery);
                rssPeak = std::max(rssPeak.load(), ResidentKiB());
                if (Clock::now() < nextClick || Clock::now() + ClickEvery > end)
                    continue;
                nextClick += ClickEvery;
                {
                    std::lock_guard lock(mutex);
                    posted.push_back(Clock::now());
                }
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        bar, new QMouseEvent(type, centre, centre, Qt::LeftButton,
                                             type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                             Qt::NoModifier));
            }
        });
        ProcessUntil([&] { return Clock::now() >= end; }, seconds * 1000 + 60000);
        camera.StopFlood();
        flooding = false;
        stop = true;
        user.join();
        figures.LinesAtEnd = window.LogLines();
        figures.RssPeakKiB = rssPeak;
        // Every click posted is handled before the figures are taken; then the cleaner's next tick.
        ProcessUntil(
            [&] {
                std::lock_guard lock(mutex);
                return handled.size() >= posted.size();
            },
            60000);
        ProcessUntil([&] { return cleaned; },
                     2 * static_cast<int>(form->TimerMemoCleaner->Interval()) + 60000);
        figures.RssPeakKiB = std::max(figures.RssPeakKiB, ResidentKiB());
        QObject::disconnect(connection);
        form->TimerDataReader->OnTimer = reader;
        form->TimerMemoCleaner->OnTimer = cleaner;

        std::lock_guard lock(mutex);
        figures.Clicks = static_cast<int>(posted.size());
        figures.Handled = static_cast<int>(std::min(handled.size(), posted.size()));
        for (int i = 0; i < figures.Handled; ++i)
            figures.WorstClickMs = std::max(figures.WorstClickMs, Ms(handled[i] - posted[i]));
    }

    const double growthMiB = static_cast<double>(figures.RssPeakKiB - figures.RssBeforeKiB) / 1024.0;
    std::printf("A camera flooding its TCP link on 127.0.0.1 with %s for %d s, \"Pokazuj rozkazy\" ticked, "
                "the analyzer page shown\n",
                mixed ? "frames, stray bytes and cut frames" : "frames", seconds);
    std::printf("%-44s %d of %d\n", "clicks handled", figures.Handled, figures.Clicks);
    std::printf("%-44s %.1f\n", "worst click to handler, ms", figures.WorstClickMs);
    std::printf("%-44s %.1f (of %d ticks)\n", "longest reader tick, ms", figures.LongestTickMs,
                figures.Ticks);
    std::printf("%-44s %.1f (%ld KiB before, %ld KiB at most)\n", "resident memory growth, MiB", growthMiB,
                figures.RssBeforeKiB, figures.RssPeakKiB);
    std::printf("%-44s %d\n", "most log lines after a reader tick", figures.MostLines);
    std::printf("%-44s %d\n", "log lines when the flood stopped", figures.LinesAtEnd);
    std::printf("%-44s %d before, %d after\n", "log lines at the cleaner's next tick",
                figures.LinesBeforeCleaner, figures.LinesAfterCleaner);
    const bool clicksMet = figures.Handled == figures.Clicks && figures.WorstClickMs <= ClickGoalMs;
    std::printf("goal: every click handled within %.0f ms: %s\n", ClickGoalMs, clicksMet ? "met" : "NOT met");
    std::printf("goal: resident memory grows by at most %.0f MiB: %s\n", MemoryGoalMiB,
                growthMiB <= MemoryGoalMiB ? "met" : "NOT met");
    const bool cleanerMet = figures.LinesAfterCleaner >= 0 && figures.LinesAfterCleaner <= LogCleanerBound;
    std::printf("goal: at most %d log lines after the cleaner's next tick: %s\n", LogCleanerBound,
                cleanerMet ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    const std::string data = argc > 2 ? argv[2] : "frames";
    if (argc > 3 || (argc > 1 && !ParseSeconds(argv[1], seconds)) || (data != "frames" && data != "mixed")) {
        std::fprintf(stderr, "usage: %s [seconds [frames|mixed]]   (seconds a whole number from 1 to 3600)\n",
                     argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        return Run(seconds, data == "mixed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_flood: %s\n", e.what());
        return 1;
    }
}
