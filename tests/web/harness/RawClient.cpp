// The client side, on the system's socket calls (kept apart from the server's headers).
#include "WebHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Handed to posix_spawnp, so that curl runs with this process's environment, PATH and proxy
// settings included.
extern char** environ;

// A failure is shown only by fd_ staying or becoming -1, which Connected reports.
TRawClient::TRawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int result;
    do
        result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        Close();
}

TRawClient::~TRawClient() {
    Close();
}

// send may take only part of the bytes, so the loop goes on from done. Empty input succeeds on an
// open connection.
bool TRawClient::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

// Ends only the sending direction; the answer can still be read.
void TRawClient::ShutdownWrite() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

void TRawClient::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // The destructor closes again; -1 keeps it from closing a descriptor number reused meanwhile.
    fd_ = -1;
}

std::string TRawClient::ReadAll(int timeoutMs, bool* closed) {
    std::string received;
    if (closed)
        *closed = false;
    while (fd_ >= 0) {
        pollfd item{fd_, POLLIN, 0};
        // The timeout starts anew with each wait, so a slow but steady answer can take longer than
        // timeoutMs in all.
        const int ready = ::poll(&item, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is the server's orderly end; an error such as a reset counts as closed too.
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string Exchange(int port, const std::string& request) {
    TRawClient client(port);
    if (!client.Send(request))
        return std::string();
    return client.ReadAll(60000);
}

THttpAnswer THttpAnswer::Parse(const std::string& raw) {
    THttpAnswer answer;
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return answer;
    answer.valid = true;
    answer.body = raw.substr(end + 4);
    std::size_t start = 0;
    bool first = true;
    // end is where the last header line's own CR LF starts, so end + 2 keeps that line in. In
    // "S\r\nA: b\r\n\r\n" end is 7: lines start at 0 and 3, and 9 stops the loop.
    while (start < end + 2) {
        const auto eol = raw.find("\r\n", start);
        std::string line = raw.substr(start, eol - start);
        if (first)
            answer.status = line;
        else
            answer.headers.push_back(line);
        first = false;
        start = eol + 2;
    }
    return answer;
}

std::string THttpAnswer::Header(const std::string& name) const {
    // The colon belongs to the prefix, so "Content" does not match "Content-Type: ...".
    const std::string prefix = name + ": ";
    for (const auto& line : headers)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return std::string();
}

TCurlResult RunCurl(const std::vector<std::string>& args) {
    TCurlResult result;
    int out[2];
    // Close-on-exec keeps both pipe ends out of curl, except for the copy that adddup2 makes as
    // its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> all = {"curl", "--silent", "--show-error", "--max-time", "60"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not change from here on.
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    char buffer[16384];
    // The end of the output is seen only because this process closed its own write end above.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // Waiting comes after reading: curl could block on a full pipe and never exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
