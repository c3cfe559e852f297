/*
 * Drives a serial port object, and the Win32-style calls under it, against a pseudo-terminal whose
 * far end the test holds. The fixture pairs the two: the pty stands for COM7, and OpenPort opens
 * that name, reads the driver's settings, lays the link settings over them and hands them back.
 * Tests then send at one end and look at the other, or check a return value together with
 * GetLastError. Several tests clear or preset that last-error value first, so that a stale one
 * cannot pass. Durations come from a steady clock, apart from the tick counter that one test
 * shifts.
 */
#include "PtyPort.h"
#include "Tcomsocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 140.9 ms gives 140, so lower bounds in the tests need some
// slack.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads the last error at the moment it is called, so call it before anything else can overwrite
// the value. Streamed after an ASSERT or EXPECT it runs only when the check fails.
AnsiString ErrorText() {
    AnsiString text;
    GetSystemMessage(GetLastError(), text);
    return text;
}

// The line settings, queues and time-outs the main window applies after every open.
void ApplyLinkSettings(TCOMSocket& port, DWORD baud) {
    // This helper only fills in fields. The caller still has to call SetState, SetupQueues and
    // SetTimeouts, and DCB fields not named here keep what GetState put there.
    port.DCB.BaudRate = baud;
    port.DCB.ByteSize = 8;
    port.DCB.Parity = NOPARITY;
    port.DCB.StopBits = ONESTOPBIT;
    port.DCB.fBinary = 1;
    port.DCB.fOutxCtsFlow = 0;
    port.DCB.fOutxDsrFlow = 0;
    port.DCB.fDtrControl = DTR_CONTROL_DISABLE;
    port.DCB.fDsrSensitivity = 0;
    port.DCB.fOutX = 0;
    port.DCB.fInX = 0;
    port.DCB.fErrorChar = 0;
    port.DCB.fNull = 0;
    port.DCB.fRtsControl = RTS_CONTROL_DISABLE;
    port.DCB.fAbortOnError = 0;
    port.InQueueSize = 1024;
    port.OutQueueSize = 1024;
    // In COMMTIMEOUTS order: read interval, read multiplier, read constant, write multiplier,
    // write constant. A write of 20 bytes may thus take 20 * 10 + 100 = 300 ms.
    port.Timeouts = {100, 10, 100, 10, 100};
}

// Members are destroyed in reverse order, so port goes before the pty it is attached to; keep pty
// declared first. The port starts closed, because some tests check the opening itself.
class SerialPortTest : public ::testing::Test {
protected:
    TPtyPort pty{7};
    TCOMSocket port;

    // GetState has to come before ApplyLinkSettings, which would otherwise be overwritten by the
    // driver's values. ASSERT macros need a function returning void, and a failure here leaves
    // this helper but not the test that called it.
    void OpenPort() {
        ASSERT_TRUE(port.SetPortName(pty.Name()));
        ASSERT_TRUE(port.Open()) << ErrorText();
        ASSERT_TRUE(port.GetState()) << ErrorText();
        ApplyLinkSettings(port, 9600);
        ASSERT_TRUE(port.SetState()) << ErrorText();
        ASSERT_TRUE(port.SetupQueues());
        ASSERT_TRUE(port.SetTimeouts());
    }

    // Bytes sent from the far end reach the driver's queue a little later.
    void SendAndWait(const std::string& data) {
        ASSERT_TRUE(pty.Send(data));
        // The wait counts whatever is queued, so bytes left over from an earlier send would
        // satisfy it too soon. Read those first.
        ASSERT_TRUE(port.WaitForBytes(static_cast<DWORD>(data.size()), 10000, 5));
    }
};

} // namespace

// Starting from 4 tells two failures apart: a wrong prefix leaves the number alone, while a right
// prefix with a bad number sets it to 0. So " COM5" ends at 4 and "COM5 " at 0. A blank or a minus
// sign before the digits is accepted.
TEST(SetPortName, ReadsComAndANumber) {
    struct Case {
        const char* name;
        bool result;
        int number; // PortNumber afterwards, starting from 4
    };
    const Case cases[] = {
        {"COM12", true, 12}, {"COM1", true, 1},   {"COM 3", true, 3},  {"COM-2", true, -2},
        {"COM", false, 0},   {"COM0", false, 0},  {"COMx", false, 0},  {"COM1a", false, 0},
        {"com5", false, 4},  {"Com5", false, 4},  {"LPT1", false, 4},  {"CO", false, 4},
        {"", false, 4},      {" COM5", false, 4}, {"COM5 ", false, 0},
    };
    for (const Case& c : cases) {
        TCOMSocket port;
        ASSERT_TRUE(port.SetPortName("COM4"));
        EXPECT_EQ(port.SetPortName(c.name), c.result) << c.name;
        EXPECT_EQ(port.PortNumber, c.number) << c.name;
        // The text form must agree with IntToStr for zero and negative numbers as well.
        EXPECT_EQ(PortNumberText(port.PortNumber), IntToStr(c.number));
    }
}

TEST(ClosedPort, AnswersWithoutTouchingTheSystem) {
    TCOMSocket port;
    EXPECT_EQ(port.Handle, nullptr);
    EXPECT_EQ(port.PortNumber, 0);
    // An arbitrary marker: if any call below set the last error, the final check would no longer
    // find it.
    SetLastError(4242);
    char buffer[8] = {};
    EXPECT_FALSE(port.IsOpen());
    // Closing a port that is not open counts as success, unlike the other operations here.
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.GetState());
    EXPECT_FALSE(port.SetState());
    EXPECT_FALSE(port.SetTimeouts());
    EXPECT_FALSE(port.SetupQueues());
    EXPECT_FALSE(port.UpdateStatus());
    EXPECT_EQ(port.BytesAvailable(), 0u);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.Write("x", 1), 0);
    EXPECT_FALSE(port.WaitForBytes(1, 30, 5));
    EXPECT_EQ(GetLastError(), 4242u);
}

TEST(OpenPort, FailsWithTheSystemsReason) {
    TPtyPort pty{3};
    TCOMSocket port;
    // Port 0, a number the map does not hold, a mapped device that has gone.
    pty.AddMapLine("COM5=" + pty.Dir().File("unplugged"));
    // SetPortName lets negative numbers through, as "COM-2" shows, so it is Open that has to turn
    // them down.
    for (int number : {0, 4, 5, -3}) {
        port.PortNumber = number;
        // Cleared in each round, or the ENOENT of the round before could satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(port.Open()) << number;
        EXPECT_EQ(port.Handle, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT)) << number;
        EXPECT_EQ(ErrorText(), "No such file or directory");
    }
}

TEST(OpenPort, RefusesAFileThatIsNoTerminal) {
    TPtyPort pty{3};
    const std::string file = pty.Dir().File("plain");
    // The file has to exist, so that the refusal is about its kind (ENOTTY) and not about a
    // missing path (ENOENT).
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    pty.AddMapLine("COM6=" + file);
    TCOMSocket port;
    port.PortNumber = 6;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTTY));
}

TEST_F(SerialPortTest, OpenCloseAndReopen) {
    ASSERT_TRUE(port.SetPortName(pty.Name()));
    ASSERT_TRUE(port.Open()) << ErrorText();
    EXPECT_TRUE(port.IsOpen());
    // The name is locked while the port is open: a refused change leaves the number at 7, and the
    // same call succeeds after Close.
    EXPECT_FALSE(port.SetPortName("COM8"));
    EXPECT_EQ(port.PortNumber, 7);
    // Reopening must let go of the port first, or the exclusive open would fail.
    ASSERT_TRUE(port.Open()) << ErrorText();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.Handle, nullptr);
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.SetPortName("COM8"));
}

TEST_F(SerialPortTest, OpensForOneUserAtATime) {
    OpenPort();
    TCOMSocket second;
    ASSERT_TRUE(second.SetPortName(pty.Name()));
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBUSY));
    EXPECT_EQ(ErrorText(), "Device or resource busy");
    EXPECT_FALSE(second.IsOpen());

    // The same device under a second name is the same port.
    pty.AddMapLine("COM9=" + pty.DevicePath());
    // What is exclusive is the device and not the COM number, so going through COM9 must not get
    // round the first user.
    ASSERT_TRUE(second.SetPortName("COM9"));
    EXPECT_FALSE(second.Open());

    ASSERT_TRUE(port.Close());
    // The second object still carries the name COM9; closing the first is enough to free the
    // device for it.
    EXPECT_TRUE(second.Open()) << ErrorText();
}

TEST_F(SerialPortTest, FailingCloseKeepsThePortOpen) {
    // A handle object whose Close can be made to fail on demand. It is no serial port, so it also
    // shows how the other operations treat a foreign handle.
    struct TStuckObject : TKernelObject {
        bool stuck = true;
        bool Close() override {
            SetLastError(EIO);
            return !stuck;
        }
    };
    auto* object = new TStuckObject;
    port.Handle = object;
    EXPECT_FALSE(port.Close());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    // Operations on a handle that is no serial port fail instead of crashing.
    EXPECT_FALSE(port.GetState());
    EXPECT_EQ(port.BytesAvailable(), 0u);
    // The test still writes through its own pointer here, so a failed Close must have left the
    // object alive and attached to the port.
    object->stuck = false;
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, BytesTravelBothWaysUnchanged) {
    OpenPort();
    // Every byte value, control characters and flow-control bytes included.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Line ends in several orders would expose CR/LF translation, and 0x11 and 0x13 are XON and
    // XOFF, which software flow control would swallow. With the 256 values above this makes 266
    // bytes.
    all += "\r\n\n\r\x11\x13\x03\x04\x1a\x7f";

    EXPECT_EQ(port.Write(all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
    EXPECT_EQ(pty.Receive(all.size()), all);

    SendAndWait(all);
    // Ten bytes more than were sent, so that surplus bytes would have room to arrive and spoil the
    // comparison.
    std::vector<char> got(all.size() + 10);
    std::string read;
    while (read.size() < all.size()) {
        const DWORD n = port.Read(got.data(), static_cast<DWORD>(got.size()));
        // The bytes may come in several pieces, but an empty read before the end would make this
        // loop spin for ever, so it fails the test.
        ASSERT_GT(n, 0u);
        read.append(got.data(), n);
    }
    EXPECT_EQ(read, all);
    EXPECT_EQ(port.BytesAvailable(), 0u);
}

TEST_F(SerialPortTest, ReadTakesOnlyWhatWaits) {
    OpenPort();
    char buffer[8];
    // The filler shows which bytes a read wrote: after "abc" the fourth must still be '-'.
    std::memset(buffer, '-', sizeof buffer);
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_LT(MsSince(start), 1000) << "a read with nothing waiting must not wait";

    SendAndWait("abc");
    EXPECT_EQ(port.BytesAvailable(), 3u);
    // A null buffer or a size of 0 returns 0 and must not consume anything; the count of 3
    // afterwards proves it.
    EXPECT_EQ(port.Read(nullptr, 8), 0u);
    EXPECT_EQ(port.Read(buffer, 0), 0u);
    EXPECT_EQ(port.BytesAvailable(), 3u);
    start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3u);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(std::string(buffer, 4), "abc-");
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);

    SendAndWait("12345");
    // A buffer smaller than the queue takes the first bytes and leaves the rest in order: 2 of
    // "12345" now, the other 3 with the next read.
    EXPECT_EQ(port.Read(buffer, 2), 2u);
    EXPECT_EQ(port.BytesAvailable(), 3u);
    EXPECT_EQ(port.Read(buffer + 2, 8 - 2), 3u);
    EXPECT_EQ(std::string(buffer, 5), "12345");
}

TEST_F(SerialPortTest, WriteOfNothingSendsNothing) {
    OpenPort();
    EXPECT_EQ(port.Write(nullptr, 4), 0);
    EXPECT_EQ(port.Write("abcd", 0), 0);
    EXPECT_EQ(port.Write("abcd", -1), 0);
    EXPECT_EQ(port.Write("z", 1), 1);
    // Eight bytes are asked for, so anything the refused writes had let out would show up next to
    // the "z".
    EXPECT_EQ(pty.Receive(8, 300), "z");
}

TEST_F(SerialPortTest, WaitForBytes) {
    OpenPort();
    int elapsed = -1;
    // Nothing comes: the full time-out, and the out-parameter stays as it was.
    auto start = Clock::now();
    EXPECT_FALSE(port.WaitForBytes(1, 150, 10, &elapsed));
    // Ten milliseconds below the time-out, as slack for rounding and for the two clocks.
    EXPECT_GE(MsSince(start), 140);
    EXPECT_EQ(elapsed, -1);

    SendAndWait("abcd");
    // A time-out of 0 looks at the clock before the queue.
    EXPECT_FALSE(port.WaitForBytes(4, 0, 10, &elapsed));
    EXPECT_EQ(elapsed, -1);
    EXPECT_TRUE(port.WaitForBytes(4, 5000, 10, &elapsed));
    EXPECT_GE(elapsed, 0);
    EXPECT_LT(elapsed, 1000);
    // The count is a minimum: with four bytes waiting, 3 succeeds and 5 runs into its time-out. A
    // count of 0 succeeds even on an empty demand.
    EXPECT_TRUE(port.WaitForBytes(3, 5000, 10));
    EXPECT_FALSE(port.WaitForBytes(5, 100, 10));
    EXPECT_TRUE(port.WaitForBytes(0, 100, 10));

    // Bytes that come during the wait end it.
    char buffer[8];
    // The four old bytes must go first, or they would satisfy the wait for two before the new ones
    // came.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 4u);
    // Sent without waiting for arrival, so that the bytes can still be on their way when the wait
    // begins.
    ASSERT_TRUE(pty.Send("xy"));
    EXPECT_TRUE(port.WaitForBytes(2, 10000, 5, &elapsed));
}

TEST_F(SerialPortTest, WaitHoldsAcrossTheTickWrap) {
    OpenPort();
    // Puts the 32-bit tick counter shortly before its wrap. Elapsed time has to be an unsigned
    // difference: from 4294967266 to 270 it is 300, whereas a deadline of start + 300 would itself
    // wrap to 270 and look long past.
    TTickShift shift(30);
    const DWORD before = GetTickCount();
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitForBytes(1, 300, 10));
    const long long took = MsSince(start);
    EXPECT_LT(GetTickCount(), before) << "the counter should have wrapped during the wait";
    // The lower bound catches a wait that ends early at the wrap, the upper one a wait that hangs
    // on for another round of the counter.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 20000);
}

TEST_F(SerialPortTest, WriteThatCannotDrainReturnsAShortCount) {
    OpenPort();
    // Nobody reads the far end, so its queue fills up.
    port.Timeouts.WriteTotalTimeoutConstant = 200;
    port.Timeouts.WriteTotalTimeoutMultiplier = 0;
    ASSERT_TRUE(port.SetTimeouts());
    const std::vector<char> block(4 << 20, 'p');
    const auto start = Clock::now();
    const int written = port.Write(block.data(), static_cast<int>(block.size()));
    EXPECT_LT(MsSince(start), 30000);
    EXPECT_GT(written, 0);
    // Some bytes fit and some do not, and the returned count is exactly what the far end can read
    // later, as Drain confirms.
    EXPECT_LT(written, static_cast<int>(block.size()));
    // The queue is still full: nothing more fits.
    EXPECT_EQ(port.Write(block.data(), 100), 0);
    // Once the far end reads, writing goes on.
    EXPECT_EQ(pty.Drain(), static_cast<std::size_t>(written));
    EXPECT_EQ(port.Write("ok", 2), 2);
    EXPECT_EQ(pty.Receive(2), "ok");
}

TEST_F(SerialPortTest, FarEndClosingNeitherCrashesNorHangs) {
    OpenPort();
    SendAndWait("ab");
    pty.CloseFarEnd();
    const auto start = Clock::now();
    char buffer[8];
    // The result is left unchecked, here and for BytesAvailable below: whether the two bytes
    // outlive the hang-up is open, and what counts is that the calls return.
    port.Read(buffer, sizeof buffer);
    EXPECT_EQ(port.Write("abc", 3), 0);
    EXPECT_FALSE(port.WaitForBytes(1, 100, 10));
    port.BytesAvailable();
    EXPECT_LT(MsSince(start), 20000);
    EXPECT_TRUE(port.Close());
}

TEST_F(SerialPortTest, LinkSettingsAreAppliedAndReadBack) {
    ASSERT_TRUE(port.SetPortName(pty.Name()));
    ASSERT_TRUE(port.Open()) << ErrorText();
    ASSERT_TRUE(port.GetState());
    // Fields the link does not set keep what the driver reported.
    port.DCB.XonLim = 77;
    port.DCB.EvtChar = 5;
    ApplyLinkSettings(port, 2400);
    ASSERT_TRUE(port.SetState()) << ErrorText();
    ASSERT_TRUE(port.SetupQueues());
    ASSERT_TRUE(port.SetTimeouts());
    // Wipes the fields, so that the values checked below must come from GetState and not from what
    // the test wrote itself.
    std::memset(&port.DCB, 0xff, sizeof port.DCB);
    ASSERT_TRUE(port.GetState());
    EXPECT_EQ(port.DCB.BaudRate, 2400u);
    EXPECT_EQ(port.DCB.ByteSize, 8);
    EXPECT_EQ(port.DCB.Parity, NOPARITY);
    EXPECT_EQ(port.DCB.StopBits, ONESTOPBIT);
    EXPECT_EQ(port.DCB.fBinary, 1u);
    EXPECT_EQ(port.DCB.fOutxCtsFlow, 0u);
    EXPECT_EQ(port.DCB.fOutX, 0u);
    EXPECT_EQ(port.DCB.fInX, 0u);
    EXPECT_EQ(port.DCB.fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(port.DCB.fRtsControl, RTS_CONTROL_DISABLE);
    EXPECT_EQ(port.DCB.XonLim, 77);
    EXPECT_EQ(port.DCB.EvtChar, 5);
}

TEST_F(SerialPortTest, EveryRateOfTheSpeedListIsReadBack) {
    OpenPort();
    // The list holds rates such as 7200, 14400, 28800 and 56000 that Linux's classic termios
    // constants lack, so a plain table of those constants would not do.
    const DWORD rates[] = {1200,  2400,  4800,  7200,   9600,   14400,  19200, 28800,
                           38400, 56000, 57600, 115200, 230400, 460800, 921600};
    for (DWORD rate : rates) {
        port.DCB.BaudRate = rate;
        ASSERT_TRUE(port.SetState()) << rate << ": " << ErrorText();
        // Without this a GetState that left the field alone would pass.
        port.DCB.BaudRate = 0;
        ASSERT_TRUE(port.GetState());
        EXPECT_EQ(port.DCB.BaudRate, rate);
    }
}

// A pseudo-terminal holds the stop bits but keeps 8 data bits without parity whatever
// is asked: what is read back must be what the driver holds, not what was asked for.
TEST_F(SerialPortTest, FramingReadBackIsWhatTheDriverHolds) {
    OpenPort();
    struct Case {
        BYTE byteSize, parity, stopBits;
    };
    const Case cases[] = {{7, EVENPARITY, ONESTOPBIT},
                          {8, ODDPARITY, TWOSTOPBITS},
                          {6, MARKPARITY, TWOSTOPBITS},
                          {8, NOPARITY, ONESTOPBIT}};
    for (const Case& c : cases) {
        // All three fields are set in every round, because GetState has put 8 and NOPARITY back.
        // The third case asks for 6 bits, mark parity and 2 stop bits, and reads back 8, none and
        // 2.
        port.DCB.ByteSize = c.byteSize;
        port.DCB.Parity = c.parity;
        port.DCB.StopBits = c.stopBits;
        ASSERT_TRUE(port.SetState()) << int(c.byteSize) << int(c.parity) << int(c.stopBits);
        ASSERT_TRUE(port.GetState());
        EXPECT_EQ(port.DCB.ByteSize, 8);
        EXPECT_EQ(port.DCB.Parity, NOPARITY);
        EXPECT_EQ(port.DCB.StopBits, c.stopBits);
    }
}

TEST_F(SerialPortTest, ImpossibleSettingsAreRefused) {
    OpenPort();
    ASSERT_TRUE(port.GetState());
    const ::DCB good = port.DCB;
    struct Case {
        const char* what;
        void (*change)(::DCB&);
    };
    const Case cases[] = {
        {"rate 0", [](::DCB& d) { d.BaudRate = 0; }},
        {"9 data bits", [](::DCB& d) { d.ByteSize = 9; }},
        {"4 data bits", [](::DCB& d) { d.ByteSize = 4; }},
        {"parity 5", [](::DCB& d) { d.Parity = 5; }},
        {"stop bits 3", [](::DCB& d) { d.StopBits = 3; }},
        {"1.5 stop bits with 8 data bits", [](::DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"2 stop bits with 5 data bits",
         [](::DCB& d) {
             // Two stop bits are accepted with 8 data bits in the framing test, so the data bits
             // have to change too before the pair is refused.
             d.ByteSize = 5;
             d.StopBits = TWOSTOPBITS;
         }},
        {"DSR flow control", [](::DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DTR handshake", [](::DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"RTS toggle", [](::DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
    };
    for (const Case& c : cases) {
        // Each case starts from settings the driver itself reported, so the one change is the
        // reason for the refusal.
        port.DCB = good;
        c.change(port.DCB);
        SetLastError(0);
        EXPECT_FALSE(port.SetState()) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL)) << c.what;
    }
    // Nothing of a refused setting reached the driver.
    ASSERT_TRUE(port.GetState());
    EXPECT_EQ(port.DCB.BaudRate, good.BaudRate);
    EXPECT_EQ(port.DCB.ByteSize, good.ByteSize);
}

TEST(CreateFileA, OpensOnlyComPortsAsAsked) {
    TPtyPort pty{7};
    struct Case {
        const char* name;
        DWORD access, share, disposition, flags;
        DWORD error; // 0: opens
    };
    const DWORD rw = GENERIC_READ | GENERIC_WRITE;
    const Case cases[] = {
        {"COM7", rw, 0, OPEN_EXISTING, 0, 0},
        {"com7", rw, 0, OPEN_EXISTING, 0, 0},
        {"\\\\.\\COM7", rw, 0, OPEN_EXISTING, 0, 0},
        {"COM07", rw, 0, OPEN_EXISTING, 0, 0},
        {"COM+7", rw, 0, OPEN_EXISTING, 0, ENOENT},
        {"COM0x7", rw, 0, OPEN_EXISTING, 0, ENOENT},
        {"COM7 ", rw, 0, OPEN_EXISTING, 0, ENOENT},
        {"LPT7", rw, 0, OPEN_EXISTING, 0, ENOENT},
        {"COM", rw, 0, OPEN_EXISTING, 0, ENOENT},
        {nullptr, rw, 0, OPEN_EXISTING, 0, EINVAL},
        {"COM7", rw, 1, OPEN_EXISTING, 0, EINVAL},
        {"COM7", rw, 0, 1, 0, EINVAL},
        {"COM7", rw, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, EINVAL},
        {"COM7", 0, 0, OPEN_EXISTING, 0, EINVAL},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HANDLE handle = CreateFileA(c.name, c.access, c.share, nullptr, c.disposition, c.flags, nullptr);
        const char* name = c.name ? c.name : "(null)";
        if (c.error == 0) {
            ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name << ": " << ErrorText();
            // Ports open exclusively, so a handle left open would make the next row for COM7 fail.
            EXPECT_TRUE(CloseHandle(handle));
        } else {
            EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << name;
            EXPECT_EQ(GetLastError(), c.error) << name;
        }
    }
}

TEST_F(SerialPortTest, ReadFileKeepsItsTimeouts) {
    OpenPort();
    SendAndWait("ab");
    char buffer[4];
    // A value no read here can give, so a count the call failed to store would be noticed.
    DWORD got = 99;
    // Interval MAXDWORD and no total: what waits, at once.
    COMMTIMEOUTS immediate{MAXDWORD, 0, 0, 0, 0};
    // Set on the handle directly, leaving port.Timeouts as it was, because this test is about
    // ReadFile itself.
    ASSERT_TRUE(SetCommTimeouts(port.Handle, &immediate));
    EXPECT_TRUE(ReadFile(port.Handle, buffer, 4, &got, nullptr));
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(ReadFile(port.Handle, buffer, 4, &got, nullptr));
    // Nothing waiting is a successful read of 0 bytes, not an error.
    EXPECT_EQ(got, 0u);

    // A total time-out ends a read that gets fewer bytes than asked for.
    SendAndWait("cd");
    // With a multiplier of 0 the limit is 4 * 0 + 150 = 150 ms, and an interval of 0 means gaps
    // between bytes do not end the read. The two bytes received still count as success.
    COMMTIMEOUTS total{0, 0, 150, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port.Handle, &total));
    const auto start = Clock::now();
    EXPECT_TRUE(ReadFile(port.Handle, buffer, 4, &got, nullptr));
    EXPECT_GE(MsSince(start), 140);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "cd");

    // Bytes that come within the time-out complete the read.
    COMMTIMEOUTS longer{0, 0, 10000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port.Handle, &longer));
    ASSERT_TRUE(pty.Send("wxyz"));
    EXPECT_TRUE(ReadFile(port.Handle, buffer, 4, &got, nullptr));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    // A non-null last argument asks for overlapped I/O; the buffer merely serves as such a
    // pointer.
    EXPECT_FALSE(ReadFile(port.Handle, buffer, 4, &got, buffer)) << "no overlapped I/O";
}
