/*
 * Opens a pseudo-terminal pair and lists its terminal side under a COM name in a temporary map
 * file, while the master side plays the far device. The constructor makes the folders, points
 * XDG_CONFIG_HOME at them and then writes the map, so code that reads the map must run after it.
 * Send and Receive share the non-blocking master_, each alternating between the transfer and poll
 * until a deadline.
 */
#include "PtyPort.h"

#include "SerialPortMap.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rounds down, so less than a millisecond counts as 0. A passed end gives 0 as well, because poll
// takes a negative timeout as waiting forever.
int MsLeft(std::chrono::steady_clock::time_point end) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

TPtyPort::TPtyPort(int number) : number_(number) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    devicePath_ = name;
    // The terminal side stays open here as well, so the pair lives while the port under
    // test is closed and reopened.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    const std::string config = dir_.File("config");
    // Opening an ofstream does not create folders, so both levels must exist before AddMapLine.
    mkdir(config.c_str(), 0700);
    mkdir((config + "/orbiton").c_str(), 0700);
    mkdir(dir_.File("no-devices").c_str(), 0700);
    config_ = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", config);
    mapFile_ = config + "/orbiton/serial-ports";
    SetSerialDeviceRoots(dir_.File("no-devices"), dir_.File("no-devices"));
    AddMapLine(Name() + "=" + devicePath_);
}

TPtyPort::~TPtyPort() {
    SetSerialDeviceRoots("", "");
    CloseFarEnd();
    if (slave_ >= 0)
        close(slave_);
}

void TPtyPort::AddMapLine(const std::string& line) {
    std::ofstream file(mapFile_, std::ios::app);
    file << line << "\n";
}

bool TPtyPort::Send(const std::string& data, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < data.size() && master_ >= 0) {
        const ssize_t put = write(master_, data.data() + done, data.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd item{master_, POLLOUT, 0};
        if (MsLeft(end) == 0 || poll(&item, 1, MsLeft(end)) < 0)
            return false;
    }
    return done == data.size();
}

std::string TPtyPort::Receive(std::size_t count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string data;
    while (data.size() < count && master_ >= 0) {
        char buffer[4096];
        // Bytes beyond count stay queued for the next call; a count of 5000 asks for 4096 first,
        // then 904 if all of those came.
        const std::size_t want = std::min(sizeof buffer, count - data.size());
        const ssize_t got = read(master_, buffer, want);
        if (got > 0) {
            data.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            break;
        pollfd item{master_, POLLIN, 0};
        if (MsLeft(end) == 0 || poll(&item, 1, MsLeft(end)) < 0)
            break;
    }
    return data;
}

// A round lasts quietMs unless 65536 bytes come sooner, and an empty round ends the call. With
// 200, a lone byte at 50 ms is returned at 200 and the call ends at 400.
std::size_t TPtyPort::Drain(int quietMs) {
    std::size_t total = 0;
    for (;;) {
        const std::string got = Receive(1 << 16, quietMs);
        if (got.empty())
            return total;
        total += got.size();
    }
}

void TPtyPort::CloseFarEnd() {
    if (master_ >= 0)
        close(master_);
    // The destructor closes again, and -1 keeps it from closing a reused descriptor number.
    master_ = -1;
}
