/*
 * Exercises the Windows-style thread calls: creating, holding back, resuming, waiting, exit codes
 * and closing, and the interlocked counters. Thread functions return their result as the exit
 * code, which the tests read after a wait. A thread given the address of a local probe must have
 * ended before the test returns, so each such test waits on the handle or, once that is closed, on
 * the probe's own flag.
 */
#include "Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

struct TProbe {
    std::atomic<bool> ran{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false}; // the thread's last touch of the probe
};

DWORD Runs(void* parameter) {
    auto* probe = static_cast<TProbe*>(parameter);
    probe->ran = true;
    while (!probe->release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe->ended = true;
    return 42;
}

TEST(Threads, HeldBackThreadRunsOnlyWhenLetGo) {
    TProbe probe;
    HANDLE thread = CreateThread(nullptr, 0, Runs, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // The wait also gives a thread that was started by mistake time to set ran.
    EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(probe.ran);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    // ResumeThread gives the suspend count from before the call: 1 for the held-back thread, 0
    // once it runs.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    probe.release = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.ran);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(thread), TRUE);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    TProbe probe;
    HANDLE thread = CreateThread(nullptr, 0, Runs, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!probe.ran)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CloseHandle(thread), TRUE);
    probe.release = true; // the thread still sees it and ends by itself
    // With the handle closed, this flag is the only sign of the end; returning earlier would leave
    // the thread writing to a dead probe.
    while (!probe.ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Fills a good part of the stack, so that a stack too small or shared with a thread
// that is still on it shows up as a crash or a wrong sum.
DWORD UsesItsStack(void* parameter) {
    // volatile makes the compiler carry out each write and read, so the stack is really touched.
    volatile unsigned char block[256 * 1024];
    const unsigned char seed = static_cast<unsigned char>(reinterpret_cast<std::uintptr_t>(parameter));
    for (std::size_t i = 0; i < sizeof block; ++i)
        block[i] = static_cast<unsigned char>(seed + i);
    DWORD sum = 0;
    // Steps of 4096 are multiples of 256 and vanish in the byte, so each of the 64 samples equals
    // the seed: thread 3 returns 64 * 3 = 192.
    for (std::size_t i = 0; i < sizeof block; i += 4096)
        sum += block[i];
    return sum;
}

TEST(Threads, StacksAreReusedSafelyOneThreadAfterAnother) {
    // Several rounds of overlapping threads: ended threads' stacks go to the next ones.
    for (int round = 0; round < 20; ++round) {
        HANDLE threads[8];
        for (int i = 0; i < 8; ++i) {
            threads[i] = CreateThread(nullptr, 0, UsesItsStack, reinterpret_cast<void*>(std::uintptr_t(i)), 0,
                                      nullptr);
            ASSERT_NE(threads[i], nullptr);
        }
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(WaitForSingleObject(threads[i], INFINITE), WAIT_OBJECT_0);
            DWORD code = 0;
            EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
            DWORD expected = 0;
            for (std::size_t k = 0; k < 256 * 1024; k += 4096)
                expected += static_cast<unsigned char>(i + k);
            EXPECT_EQ(code, expected);
            CloseHandle(threads[i]);
        }
    }
}

TEST(Threads, BadHandlesFail) {
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, InterlockedCounterLosesNoStep) {
    LONG counter = 0;
    std::thread up([&] {
        for (int i = 0; i < 10000; ++i)
            InterlockedIncrement(&counter);
    });
    std::thread down([&] {
        for (int i = 0; i < 10000; ++i)
            InterlockedDecrement(&counter);
    });
    up.join();
    down.join();
    // The call gives the old value: 0 matches, so 5 is stored; the next call finds 5 instead of 0
    // and leaves it, and the increment gives the new value 6.
    EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 0), 0);
    EXPECT_EQ(InterlockedCompareExchange(&counter, 9, 0), 5) << "no exchange when it differs";
    EXPECT_EQ(InterlockedIncrement(&counter), 6);
}

} // namespace
