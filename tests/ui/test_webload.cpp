// A thousand web commands through the window's own server, started from its controls, to a
// camera on the serial link: every one reaches the camera once and in the order sent, and no
// reader tick sends more than ten of them.
#include "DrivingSupport.h"
#include "WebHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Commands = 1000;
constexpr int PerTick = 10;
constexpr std::size_t FrameLength = 7;
// 50 requests a second against the 40 that ticks of ten every 250 ms take.
constexpr auto RequestSpacing = std::chrono::milliseconds(20);

// Go to preset: no repeat follows it, so the far end sees exactly one frame per request.
// Camera address and preset vary together, so that every frame differs from every other.
int AddressOf(int i) {
    return 1 + i / 255;
}
int PresetOf(int i) {
    return 1 + i % 255;
}
std::string Target(int i) {
    return "/?cmd=0&preset=" + std::to_string(PresetOf(i)) + "&pm=0&id=" + std::to_string(AddressOf(i));
}

struct TTick {
    int waiting = 0; // queued when the tick began
    int sent = 0;    // frames the tick sent
};

class WebCommandLoad : public DrivingWindow {
protected:
    void TearDown() override {
        if (form != nullptr && watched_)
            form->TimerDataReader->OnTimer = real_;
        DrivingWindow::TearDown();
    }

    int Waiting() {
        TClientData& data = TFormOrbitonTest::ClientData(form);
        TCriticalSectionLock hold(data.Commands.Lock);
        return data.Commands.List->Count();
    }

    // The reader's real timer and handler; around each tick the queue is counted and the
    // blocks the tick logs as sent.
    void WatchTicks() {
        real_ = form->TimerDataReader->OnTimer;
        watched_ = true;
        form->TimerDataReader->OnTimer = [this](TObject* sender) {
            TTick tick;
            tick.waiting = Waiting();
            const std::size_t mark = LogSize();
            real_(sender);
            for (const std::string& line : LogFrom(mark))
                tick.sent += line.rfind(">>", 0) == 0;
            ticks.push_back(tick);
        };
    }

    std::vector<TTick> ticks;

private:
    TNotifyEvent real_;
    bool watched_ = false;
};

TEST_F(WebCommandLoad, AThousandPresetRequestsReachTheCameraOnceInOrderTenATick) {
    const int port = StartServer();
    ASSERT_GT(port, 0);
    form->CheckBoxShowCmd->SetChecked(true);
    ASSERT_TRUE(OpenSerial());
    WatchTicks();

    std::string expected;
    for (int i = 0; i < Commands; ++i)
        expected += PelcoD(AddressOf(i), 0x00, 0x07, 0x00, PresetOf(i));

    // One request after the other, each answered before the next goes, so the queue holds
    // them in the order sent. They come a little faster than ten a tick, so the queue grows
    // while the ticks take from it; the window's loop turns meanwhile in FarEnd.
    std::atomic<int> served{0};
    std::vector<std::string> refused;
    std::thread browser([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Commands; ++i) {
            std::this_thread::sleep_until(start + i * RequestSpacing);
            const THttpAnswer answer =
                THttpAnswer::Parse(Exchange(port, "GET " + Target(i) + " HTTP/1.1\r\n\r\n"));
            if (answer.status == "HTTP/1.1 200 OK")
                ++served;
            else if (refused.size() < 5)
                refused.push_back(Target(i) + ": " + answer.status);
        }
    });
    // 100 ticks of 250 ms at the least.
    const std::string received = FarEnd(expected.size(), 60000);
    browser.join();
    EXPECT_EQ(served, Commands);
    EXPECT_EQ(refused, std::vector<std::string>{});

    ASSERT_EQ(received.size() / FrameLength, expected.size() / FrameLength) << "frames at the far end";
    for (std::size_t at = 0; at < expected.size(); at += FrameLength) {
        const std::string frame = received.substr(at, FrameLength);
        const std::string wanted = expected.substr(at, FrameLength);
        ASSERT_EQ(Hex(frame), Hex(wanted)) << "frame " << at / FrameLength;
    }
    EXPECT_EQ(Hex(FarEndRest()), "") << "nothing beyond the frames requested";
    EXPECT_EQ(Waiting(), 0);

    int total = 0;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        const TTick& tick = ticks[t];
        total += tick.sent;
        // The queue only grows while a tick runs, so what waited at its start bounds it below.
        ASSERT_LE(tick.sent, PerTick) << "tick " << t << " with " << tick.waiting << " queued";
        ASSERT_GE(tick.sent, std::min(PerTick, tick.waiting)) << "tick " << t << " left commands waiting";
    }
    EXPECT_EQ(total, Commands);
    EXPECT_GE(std::count_if(ticks.begin(), ticks.end(), [](const TTick& tick) { return tick.sent > 0; }),
              Commands / PerTick);
}

} // namespace
