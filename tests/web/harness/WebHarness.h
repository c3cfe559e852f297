// The embedded web server on a loopback port, and the clients that talk to it, for the
// web tests, the benchmark and any later test that needs a running server.
#pragma once

#include "ClientData.h"

#include <string>
#include <vector>

class TIPSocket;
class TServerThread;

// The server as the main window runs it: a socket listening on 127.0.0.1 with a port the
// system chooses, a TServerThread that serves every connection with HandleWebRequest, and
// the TClientData it is given. Fill Data while the server is stopped.
class TWebHarness {
public:
    TWebHarness();
    ~TWebHarness();
    TWebHarness(const TWebHarness&) = delete;
    TWebHarness& operator=(const TWebHarness&) = delete;

    // False when the socket cannot listen or the thread cannot start. port 0 lets the
    // system choose; the backlog of 10 is the program's own.
    bool Start(int pollTimeoutMs = 100, int port = 0, int backlog = 10);
    // Returns once the accept thread and every connection thread have ended.
    void Stop();
    bool Running() const { return server_ != nullptr; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by target.
    std::string Url(const std::string& target) const;
    // Everything queued so far, oldest first; the queue is left empty.
    std::vector<TPelcoCommandItem> TakeCommands();

    TClientData Data;

private:
    TIPSocket* listener_ = nullptr;
    TServerThread* server_ = nullptr;
    int port_ = 0;
    bool winsock_ = false;
};

// A client connection to 127.0.0.1 made with the system's own calls, so that the server
// side is tested against something other than itself.
class TRawClient {
public:
    explicit TRawClient(int port);
    ~TRawClient();
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    void ShutdownWrite();
    void Close();
    // What arrives until the server ends its side or timeoutMs pass without a byte;
    // closed tells which of the two happened.
    std::string ReadAll(int timeoutMs, bool* closed = nullptr);

private:
    int fd_ = -1;
};

// Sends the request and returns everything the server answers before it ends its side.
std::string Exchange(int port, const std::string& request);

// One HTTP answer split into its status line, header lines and body.
struct THttpAnswer {
    bool valid = false; // a header ended by an empty line was found
    std::string status;
    std::vector<std::string> headers;
    std::string body;

    static THttpAnswer Parse(const std::string& raw);
    // The value of the first header of that name (letter case counts), or "".
    std::string Header(const std::string& name) const;
};

struct TCurlResult {
    int exitCode = -1;
    std::string output; // what curl printed on its standard output
};
// Runs curl with the arguments (no shell); "--silent --show-error --max-time 60" go first.
TCurlResult RunCurl(const std::vector<std::string>& args);
