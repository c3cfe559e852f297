// The log's bound and a camera that floods the TCP link while every block is logged
// ("Pokazuj rozkazy") and the analyzer page is shown: no burst of lines takes the log beyond
// its cap, the cleaner brings it back within its thousand lines at its next tick, and the
// window goes on answering clicks while the flood lasts.
#include "DrivingSupport.h"
#include "LoopbackCamera.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

long long MsBetween(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

class BoundedLog : public DrivingWindow {
protected:
    void SetUp() override {
        DrivingWindow::SetUp();
        ClickTab(form->PageControlBottom, form->TabSheetMessages);
        form->Memo->Lines()->Clear();
    }

    void AddNumbered(int from, int to) {
        for (int i = from; i < to; ++i)
            form->AddLogLine(IntToStr(i));
    }
    // The log holds the numbers from first to end - 1, in order.
    void ExpectNumbered(int first, int end) {
        const Strings lines = Log();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(end - first));
        for (int i = first; i < end; ++i)
            ASSERT_EQ(lines[static_cast<std::size_t>(i - first)], std::to_string(i));
    }
    void ExpectLastLineInView() {
        Pump();
        QScrollBar* bar = form->Memo->Editor()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
};

// Below the bound the cleaner drops the oldest 500 as ever; after a burst it drops as many
// as bring the log back to 1000.
TEST_F(BoundedLog, TheCleanerDropsTheOldest500OrAsManyMoreAsBringItBackToAThousand) {
    struct Case {
        int Lines;
        int Kept;
    } cases[] = {{1000, 1000}, {1001, 501}, {1500, 1000}, {1501, 1000}, {LogLineCap, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        form->Memo->Lines()->Clear();
        AddNumbered(0, c.Lines);
        form->TimerMemoCleanerTimer(form->TimerMemoCleaner);
        ExpectNumbered(c.Lines - c.Kept, c.Lines);
        ExpectLastLineInView();
    }
}

TEST_F(BoundedLog, NoBurstOfLinesTakesItBeyondTheCapAndTheNewestStay) {
    constexpr int Lines = 2 * LogLineCap + 7;
    int most = 0;
    int fewestOnceFull = INT_MAX;
    for (int i = 0; i < Lines; ++i) {
        form->AddLogLine(IntToStr(i));
        const int count = form->Memo->Lines()->Count();
        most = std::max(most, count);
        if (most == LogLineCap)
            fewestOnceFull = std::min(fewestOnceFull, count);
    }
    EXPECT_EQ(most, LogLineCap);
    // The oldest go in batches, never the bulk of the log.
    EXPECT_GT(fewestOnceFull, LogLineCap / 2);
    const int count = form->Memo->Lines()->Count();
    ExpectNumbered(Lines - count, Lines);
    ExpectLastLineInView();

    // After the burst the cleaner's next tick brings it back within its bound.
    form->TimerMemoCleanerTimer(form->TimerMemoCleaner);
    ExpectNumbered(Lines - LogCleanerBound, Lines);
}

// The window's own messages go through the bound too: a link that fails to open with a full log.
TEST_F(BoundedLog, AFailedConnectWithAFullLogKeepsItWithinTheCap) {
    AddNumbered(0, LogLineCap);
    const int port = RefusingLoopbackPort();
    ASSERT_FALSE(OpenTcp(port));
    const Strings expected = {"", "Trwa łączenie....",
                              "Zdalny host nie odpowiada: 127.0.0.1:" + std::to_string(port) + ".", "",
                              "Port niepołączony."};
    const Strings lines = Log();
    ASSERT_LE(lines.size(), static_cast<std::size_t>(LogLineCap));
    ASSERT_GT(lines.size(), expected.size());
    EXPECT_EQ(Strings(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()), expected);
    EXPECT_EQ(lines[lines.size() - expected.size() - 1], std::to_string(LogLineCap - 1));
}

// The camera repeats valid Pelco-D and Pelco-P frames and a damaged one, whose checksum
// message the analyzer logs after it: four lines a round.
const std::string UpFrame = PelcoD(1, 0x00, 0x08, 0x00, 0x20);
const std::string StopFrameP = PelcoP(0, 0x00, 0x00, 0x00, 0x00);
std::string Damaged(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}
const std::string DamagedFrame = Damaged(PelcoD(2, 0x00, 0x07, 0x00, 0x05));
const Strings RoundLines = {"<< " + Hex(UpFrame), "<< " + Hex(StopFrameP), "<< " + Hex(DamagedFrame),
                            "Błędna suma kontrolna ramki"};

constexpr auto FloodTime = 12s;
constexpr auto ClickEvery = 390ms;
// Generous: a window that reads each tick to its end, with every line logged, stalls for
// seconds and grows its log by the hundred thousand lines. AddressSanitizer makes every
// pass several times slower and keeps freed memory back, so memory is looked at only
// without it.
#ifdef __SANITIZE_ADDRESS__
constexpr long long ClickBoundMs = 2000;
constexpr long long TickBoundMs = 1000;
#else
constexpr long long ClickBoundMs = 1000;
constexpr long long TickBoundMs = 500;
constexpr long GrowthBoundKiB = 50 * 1024;
#endif

class Flood : public DrivingWindow {
protected:
    void TearDown() override {
        DrivingWindow::TearDown();
        camera.reset();
    }
    std::unique_ptr<TLoopbackCamera> camera;
};

TEST_F(Flood, ALoggedAndAnalysedFloodLeavesClicksAnsweredAndTheLogBounded) {
    form->CheckBoxShowCmd->SetChecked(true);
    camera = std::make_unique<TLoopbackCamera>();
    ASSERT_TRUE(OpenTcp(camera->Port()));
    ASSERT_TRUE(camera->WaitForConnection());
    ClickTab(form->PageControlTop, form->TabSheetPelcoAnalyzer);
    ClickTab(form->PageControlBottom, form->TabSheetMessages);

    // The reader's and the cleaner's ticks, around the window's own handlers.
    long long longestTickMs = 0;
    int mostLines = 0;
    const TNotifyEvent reader = form->TimerDataReader->OnTimer;
    form->TimerDataReader->OnTimer = [&](TObject* sender) {
        const TClock::time_point start = TClock::now();
        reader(sender);
        longestTickMs = std::max(longestTickMs, MsBetween(start, TClock::now()));
        mostLines = std::max(mostLines, form->Memo->Lines()->Count());
    };
    bool flooding = true;
    int linesAfterCleaner = -1;
    const TNotifyEvent cleaner = form->TimerMemoCleaner->OnTimer;
    form->TimerMemoCleaner->OnTimer = [&](TObject* sender) {
        cleaner(sender);
        if (!flooding && linesAfterCleaner < 0)
            linesAfterCleaner = form->Memo->Lines()->Count();
    };

    // Clicks on the tab of the page shown: the tab bar takes them and nothing changes.
    QTabBar* bar = form->PageControlTop->Tabs()->tabBar();
    const QPointF centre = QRectF(bar->tabRect(form->TabSheetPelcoAnalyzer->PageIndex())).center();
    std::mutex mutex;
    std::vector<TClock::time_point> posted;
    std::vector<TClock::time_point> handled;
    const QMetaObject::Connection connection = QObject::connect(bar, &QTabBar::tabBarClicked, [&](int) {
        std::lock_guard lock(mutex);
        handled.push_back(TClock::now());
    });

    const long before = ResidentKiB();
    std::atomic<long> peak = before;
    camera->StartFlood(UpFrame + StopFrameP + DamagedFrame);
    const TClock::time_point start = TClock::now();
    // The user clicks from outside the loop, so a click waits while a handler runs.
    std::thread user([&] {
        for (TClock::time_point next = start + ClickEvery; next + ClickEvery < start + FloodTime;
             next += ClickEvery) {
            while (TClock::now() < next) {
                std::this_thread::sleep_for(50ms);
                peak = std::max(peak.load(), ResidentKiB());
            }
            {
                std::lock_guard lock(mutex);
                posted.push_back(TClock::now());
            }
            PostClickFromThread(bar, centre);
        }
    });
    ProcessUntil([&] { return TClock::now() >= start + FloodTime; }, 120000);
    camera->StopFlood();
    flooding = false;
    user.join();
    const bool allHandled = ProcessUntil(
        [&] {
            std::lock_guard lock(mutex);
            return handled.size() >= posted.size();
        },
        60000);
    const bool cleaned = ProcessUntil([&] { return linesAfterCleaner >= 0; }, 60000);
    QObject::disconnect(connection);
    form->TimerDataReader->OnTimer = reader;
    form->TimerMemoCleaner->OnTimer = cleaner;

    ASSERT_TRUE(allHandled);
    ASSERT_GT(posted.size(), 20u);
    for (std::size_t i = 0; i < posted.size(); ++i)
        EXPECT_LT(MsBetween(posted[i], handled[i]), ClickBoundMs) << "click " << i;
    EXPECT_LT(longestTickMs, TickBoundMs);
    EXPECT_LE(mostLines, LogLineCap);
    ASSERT_TRUE(cleaned);
    EXPECT_LE(linesAfterCleaner, LogCleanerBound);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peak - before, GrowthBoundKiB);
#endif
    // What is left is the newest part of the flood, whole frames in the order sent.
    const Strings lines = Log();
    ASSERT_GT(lines.size(), RoundLines.size());
    const auto first = std::find(RoundLines.begin(), RoundLines.end(), lines.front());
    ASSERT_NE(first, RoundLines.end()) << lines.front();
    for (std::size_t i = 0, at = static_cast<std::size_t>(first - RoundLines.begin()); i < lines.size(); ++i)
        ASSERT_EQ(lines[i], RoundLines[(at + i) % RoundLines.size()]) << "line " << i;
    EXPECT_TRUE(form->CheckBoxConnect->Checked());
}

} // namespace
