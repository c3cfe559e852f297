/*
 * Serves Windows-style serial calls on Linux ttys. CreateFileA turns a COM name into a device
 * path, locks the device, switches it to raw non-blocking mode and returns a TSerialPort that owns
 * the descriptor. The other calls get that port back through PortOf. GetCommState and SetCommState
 * translate between a DCB and termios2, while SetCommTimeouts stores the limits for later
 * transfers. ReadFile and WriteFile try the descriptor first and sleep in poll only when it has
 * nothing to give or no room to take.
 */
#include "Comm.h"

#include "SerialPortMap.h"

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// An open serial device. Fields of the DCB that the terminal settings do not hold are
// remembered from the last SetCommState, so that GetCommState gives them back.
class TSerialPort : public TKernelObject {
public:
    explicit TSerialPort(int fd) : fd_(fd) {
        std::memset(&shadow_, 0, sizeof shadow_);
        // Opening a tty raises DTR and RTS.
        shadow_.fDtrControl = DTR_CONTROL_ENABLE;
        shadow_.fRtsControl = RTS_CONTROL_ENABLE;
    }
    ~TSerialPort() override {
        if (fd_ >= 0)
            Close();
    }

    // May be called again: once fd_ is -1 it reports success and does nothing. CloseHandle keeps
    // the object after a failed close, so a second CloseHandle then succeeds and frees it.
    bool Close() override {
        if (fd_ < 0)
            return true;
        // The exclusive flag outlives this descriptor while anyone else holds the tty open.
        ioctl(fd_, TIOCNXCL);
        const int fd = fd_;
        // The descriptor is gone even when close reports an error; never close it twice.
        fd_ = -1;
        // EINTR counts as closed, since Linux has already released the descriptor by then.
        if (close(fd) != 0 && errno != EINTR) {
            SetLastError(static_cast<DWORD>(errno));
            return false;
        }
        return true;
    }

    // -1 once closed; PortOf then refuses the port.
    int fd_;
    DCB shadow_;
    // All zero at first, which means no limits: ReadFile then waits for the full count unless the
    // line hangs up or fails.
    COMMTIMEOUTS timeouts_{};
};

// Gives the open port behind a handle, or null with EBADF as the last error. INVALID_HANDLE_VALUE
// is the address -1 and not an object, so it must be ruled out before dynamic_cast looks at it;
// the cast then turns away kernel objects of other kinds.
TSerialPort* PortOf(HANDLE handle) {
    auto* port = handle && handle != INVALID_HANDLE_VALUE ? dynamic_cast<TSerialPort*>(handle) : nullptr;
    if (!port || port->fd_ < 0) {
        SetLastError(EBADF);
        return nullptr;
    }
    return port;
}

BOOL Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

struct TRate {
    DWORD Rate;
    unsigned Code;
};

// Searched both ways: SetCommState goes from rate to code and falls back to BOTHER, GetCommState
// from code to rate.
constexpr TRate standardRates[] = {
    {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

// Milliseconds left of a limit that started at start; -1 (wait for ever) when not limited.
int RemainingMs(bool limited, DWORD start, std::uint64_t limit) {
    if (!limited)
        return -1;
    // The 32-bit subtraction holds across the wrap of the tick count: start 0xFFFFFFF0 and now
    // 0x10 give 0x20, so 32 ms have passed and a limit of 100 leaves 68.
    const std::uint64_t elapsed = static_cast<DWORD>(GetTickCount() - start);
    if (elapsed >= limit)
        return 0;
    const std::uint64_t left = limit - elapsed;
    // poll takes an int, so a longer rest is cut to the largest one; the callers loop and work it
    // out anew.
    return left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for events on fd at most timeoutMs (-1: no limit); 0 on time-out, -1 on error.
int WaitFor(int fd, short events, int timeoutMs, short& revents) {
    pollfd item{fd, events, 0};
    const int result = poll(&item, 1, timeoutMs);
    // poll can set POLLHUP, POLLERR and POLLNVAL unasked, so a positive result alone does not mean
    // the port is ready.
    revents = item.revents;
    return result;
}

} // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    (void)securityAttributes;
    (void)templateFile;
    // Sharing and overlapped I/O are refused, not ignored, and so are access bits other than the
    // two generic ones.
    if (!fileName || creationDisposition != OPEN_EXISTING || shareMode != 0 ||
        (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0 ||
        (desiredAccess & (GENERIC_READ | GENERIC_WRITE)) != desiredAccess || desiredAccess == 0) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    AnsiString name = fileName;
    if (name.rfind("\\\\.\\", 0) == 0)
        name.erase(0, 4);
    // "COM" (any letter case) and decimal digits, as PortNumberText writes them.
    bool comName = name.size() > 3 && name.size() <= 13 && (name[0] | 0x20) == 'c' &&
                   (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm';
    // The length check above leaves room for ten digits, as many as the largest int has. A sign or
    // a space makes the name invalid here.
    for (std::size_t i = 3; comName && i < name.size(); ++i)
        comName = name[i] >= '0' && name[i] <= '9';
    int number = 0;
    comName = comName && TryStrToInt(name.substr(3), number);
    AnsiString path;
    if (!comName || !FindSerialPortDevice(number, path)) {
        SetLastError(ENOENT);
        return INVALID_HANDLE_VALUE;
    }

    const int flags = desiredAccess == (GENERIC_READ | GENERIC_WRITE) ? O_RDWR
                      : desiredAccess == GENERIC_READ                 ? O_RDONLY
                                                                      : O_WRONLY;
    // O_NONBLOCK keeps open from waiting for a carrier and lets the transfer loops do their own
    // timing. O_NOCTTY stops the port from becoming the process's controlling terminal.
    const int fd = open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return INVALID_HANDLE_VALUE;
    }
    // For failures before a TSerialPort owns fd. The code is passed by value, so close cannot
    // overwrite it.
    auto failWith = [fd](int error) {
        close(fd);
        SetLastError(static_cast<DWORD>(error));
        return INVALID_HANDLE_VALUE;
    };
    // Reading the settings also proves that the path is a tty. The lock is taken before any
    // setting is changed, so a port locked elsewhere is left as it was.
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return failWith(errno == EINVAL ? ENOTTY : errno);
    // TIOCEXCL does not hold against root, the lock does; the lock covers every path to
    // the same device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failWith(errno == EWOULDBLOCK ? EBUSY : errno);
    ioctl(fd, TIOCEXCL);

    // Raw bytes both ways: Pelco frames use every byte value.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                               IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL ignores the modem status lines, so a missing carrier does not hang the port up.
    settings.c_cflag |= CREAD | CLOCAL;
    // With both at zero, read returns at once with whatever has come; the waiting is left to poll
    // in ReadFile.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &settings) != 0)
        return failWith(errno);
    return new TSerialPort(fd);
}

// Starts from the remembered DCB and overwrites the fields the driver can answer for, so XonLim or
// EvtChar come back as last set.
BOOL GetCommState(HANDLE handle, DCB* dcb) {
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    if (!dcb)
        return Fail(EINVAL);
    termios2 settings{};
    if (ioctl(port->fd_, TCGETS2, &settings) != 0)
        return Fail(errno);
    DCB state = port->shadow_;
    state.DCBlength = sizeof(DCB);
    state.BaudRate = settings.c_ospeed;
    // A zero c_ospeed with a standard code is looked up in the table: B9600 gives 9600.
    if ((settings.c_cflag & CBAUD) != BOTHER && state.BaudRate == 0) {
        for (const TRate& rate : standardRates)
            if (rate.Code == (settings.c_cflag & CBAUD))
                state.BaudRate = rate.Rate;
    }
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        state.ByteSize = 5;
        break;
    case CS6:
        state.ByteSize = 6;
        break;
    case CS7:
        state.ByteSize = 7;
        break;
    default:
        state.ByteSize = 8;
        break;
    }
    // CMSPAR makes the parity bit constant; PARODD then picks mark over space.
    if ((settings.c_cflag & PARENB) == 0)
        state.Parity = NOPARITY;
    else if (settings.c_cflag & CMSPAR)
        state.Parity = (settings.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        state.Parity = (settings.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    // CSTOPB stands for both longer settings and means 1.5 with five data bits, so ByteSize must
    // be settled first.
    state.StopBits =
        (settings.c_cflag & CSTOPB) ? (state.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    state.fBinary = 1;
    state.fParity = (settings.c_iflag & INPCK) ? 1 : 0;
    // One flag covers both directions, so a port set with fOutxCtsFlow alone reads back with RTS
    // handshaking too.
    const bool handshake = (settings.c_cflag & CRTSCTS) != 0;
    state.fOutxCtsFlow = handshake ? 1 : 0;
    state.fOutxDsrFlow = 0;
    state.fOutX = (settings.c_iflag & IXON) ? 1 : 0;
    state.fInX = (settings.c_iflag & IXOFF) ? 1 : 0;
    state.XonChar = static_cast<char>(settings.c_cc[VSTART]);
    state.XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
    int lines = 0;
    // A device without modem lines (a pseudo-terminal) keeps what was last asked for.
    if (ioctl(port->fd_, TIOCMGET, &lines) == 0) {
        state.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        state.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    // Must come after the modem lines are read, or the momentary RTS level would replace the
    // handshake mode.
    if (handshake)
        state.fRtsControl = RTS_CONTROL_HANDSHAKE;
    *dcb = state;
    return TRUE;
}

// Checks the whole request before touching the device, then edits the driver's current settings
// and writes them back in one ioctl. The DTR and RTS lines follow separately, as they are not part
// of termios2.
BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    // Five data bits go with 1 or 1.5 stop bits, longer characters with 1 or 2. fDtrControl is two
    // bits wide, so the "greater than" test catches the value 3.
    if (!dcb || dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS || (dcb->StopBits == ONE5STOPBITS && dcb->ByteSize != 5) ||
        (dcb->StopBits == TWOSTOPBITS && dcb->ByteSize == 5) || dcb->fOutxDsrFlow ||
        dcb->fDtrControl == DTR_CONTROL_HANDSHAKE || dcb->fDtrControl > DTR_CONTROL_HANDSHAKE ||
        dcb->fRtsControl == RTS_CONTROL_TOGGLE)
        return Fail(EINVAL);
    termios2 settings{};
    if (ioctl(port->fd_, TCGETS2, &settings) != 0)
        return Fail(errno);

    settings.c_cflag &=
        ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    settings.c_cflag |= CREAD | CLOCAL;
    // 9600 finds B9600; 250000 is not in the table and stays BOTHER, which makes the driver take
    // the rate from c_ospeed.
    unsigned code = BOTHER;
    for (const TRate& rate : standardRates)
        if (rate.Rate == dcb->BaudRate)
            code = rate.Code;
    settings.c_cflag |= code;
    settings.c_ospeed = dcb->BaudRate;
    settings.c_ispeed = dcb->BaudRate;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize was checked to be 5 to 8, so the index is 0 to 3.
    settings.c_cflag |= sizes[dcb->ByteSize - 5];
    if (dcb->StopBits != ONESTOPBIT)
        settings.c_cflag |= CSTOPB;
    switch (dcb->Parity) {
    case ODDPARITY:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        settings.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    const bool handshake = dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE;
    if (handshake)
        settings.c_cflag |= CRTSCTS;
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
    if (dcb->fParity)
        settings.c_iflag |= INPCK;
    if (dcb->fOutX)
        settings.c_iflag |= IXON;
    if (dcb->fInX)
        settings.c_iflag |= IXOFF;
    // A zero character keeps the one the driver has now.
    if (dcb->XonChar)
        settings.c_cc[VSTART] = static_cast<cc_t>(dcb->XonChar);
    if (dcb->XoffChar)
        settings.c_cc[VSTOP] = static_cast<cc_t>(dcb->XoffChar);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (ioctl(port->fd_, TCSETS2, &settings) != 0)
        return Fail(errno);

    auto setLine = [port](int line, bool on) {
        if (ioctl(port->fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
            return true;
        // No modem lines on this device: nothing to drive.
        return errno == ENOTTY || errno == EINVAL;
    };
    if (!setLine(TIOCM_DTR, dcb->fDtrControl == DTR_CONTROL_ENABLE))
        return Fail(errno);
    // With handshaking on, the driver moves RTS itself.
    if (!handshake && !setLine(TIOCM_RTS, dcb->fRtsControl == RTS_CONTROL_ENABLE))
        return Fail(errno);
    // Remembered last, so a failed call does not change the stored fields that GetCommState gives
    // back.
    port->shadow_ = *dcb;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    if (!timeouts)
        return Fail(EINVAL);
    port->timeouts_ = *timeouts;
    return TRUE;
}

BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
    (void)inQueue;
    (void)outQueue;
    return PortOf(handle) ? TRUE : FALSE;
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    int waiting = 0;
    if (ioctl(port->fd_, FIONREAD, &waiting) != 0)
        return Fail(errno);
    int pending = 0;
    // The output count is optional: a device that cannot tell it reports zero, whereas a failed
    // FIONREAD fails the call.
    if (ioctl(port->fd_, TIOCOUTQ, &pending) != 0)
        pending = 0;
    if (errors)
        *errors = 0;
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->cbInQue = waiting > 0 ? static_cast<DWORD>(waiting) : 0;
        status->cbOutQue = pending > 0 ? static_cast<DWORD>(pending) : 0;
    }
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped) {
    if (bytesRead)
        *bytesRead = 0;
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    if (overlapped || (!buffer && count > 0))
        return Fail(EINVAL);
    const COMMTIMEOUTS& t = port->timeouts_;
    // The limit is held in 64 bits because multiplier times count can pass 32. Multiplier 10,
    // count 5 and constant 100 give 150 ms.
    const bool totalLimited = t.ReadTotalTimeoutConstant != 0 || t.ReadTotalTimeoutMultiplier != 0;
    const std::uint64_t total =
        static_cast<std::uint64_t>(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
    // Interval MAXDWORD with no total: whatever waits, at once.
    const bool immediate = t.ReadIntervalTimeout == MAXDWORD && !totalLimited;
    // MAXDWORD is a marker, not a length of time; when a total is set beside it, only the total
    // applies.
    const bool intervalLimited = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    auto* bytes = static_cast<unsigned char*>(buffer);
    DWORD done = 0;
    const DWORD start = GetTickCount();
    DWORD lastByte = start;
    bool hungUp = false;
    while (done < count) {
        // The read comes before any look at the clock, so bytes already waiting are delivered even
        // when the time is up.
        const ssize_t got = read(port->fd_, bytes + done, count - done);
        if (got > 0) {
            done += static_cast<DWORD>(got);
            lastByte = GetTickCount();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN) {
            const int error = errno;
            if (bytesRead)
                *bytesRead = done;
            // Bytes read before the other side hung up are still a good read.
            return error == EIO && done > 0 ? TRUE : Fail(error);
        }
        if (immediate || hungUp)
            break;
        int wait = RemainingMs(totalLimited, start, total);
        // The interval starts to count only after the first byte. With 400 ms of the total and 15
        // ms of the interval left, the wait is 15; a negative wait means no total limit, so the
        // gap stands alone.
        if (intervalLimited && done > 0) {
            const int gap = RemainingMs(true, lastByte, t.ReadIntervalTimeout);
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        if (wait == 0)
            break;
        short revents = 0;
        const int ready = WaitFor(port->fd_, POLLIN, wait, revents);
        if (ready < 0 && errno != EINTR)
            return Fail(errno);
        // After a hang-up only what is left in the queue can come: one more read, then stop.
        if (ready > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)))
            hungUp = true;
    }
    if (bytesRead)
        *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped) {
    if (bytesWritten)
        *bytesWritten = 0;
    TSerialPort* port = PortOf(handle);
    if (!port)
        return FALSE;
    if (overlapped || (!buffer && count > 0))
        return Fail(EINVAL);
    const COMMTIMEOUTS& t = port->timeouts_;
    const bool limited = t.WriteTotalTimeoutConstant != 0 || t.WriteTotalTimeoutMultiplier != 0;
    const std::uint64_t total =
        static_cast<std::uint64_t>(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    DWORD done = 0;
    const DWORD start = GetTickCount();
    while (done < count) {
        const ssize_t put = write(port->fd_, bytes + done, count - done);
        if (put > 0) {
            done += static_cast<DWORD>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        // Unlike in ReadFile, an error after partial progress still fails the call; bytesWritten
        // tells how much was taken.
        if (put < 0 && errno != EAGAIN) {
            const int error = errno;
            if (bytesWritten)
                *bytesWritten = done;
            return Fail(error);
        }
        // The driver's queue is full: wait for room, but not past the time-out.
        const int wait = RemainingMs(limited, start, total);
        // Time is up: the call succeeds with a short count, which the caller must compare with
        // what it asked for.
        if (wait == 0)
            break;
        short revents = 0;
        const int ready = WaitFor(port->fd_, POLLOUT, wait, revents);
        if (ready < 0 && errno != EINTR)
            return Fail(errno);
        // If POLLOUT is set too, the loop tries write again and lets it report the error. Without
        // room, poll would keep returning at once and the loop would spin.
        if (ready > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLOUT)) {
            if (bytesWritten)
                *bytesWritten = done;
            return Fail(EIO);
        }
    }
    // These bytes are in the driver's queue and may not have left the port yet.
    if (bytesWritten)
        *bytesWritten = done;
    return TRUE;
}
