/*
 * Sends chosen bytes over a loopback connection and checks what ReadHttpRequest makes of them: its
 * result, the target, the credentials and the state in which it leaves the socket. The fixture
 * holds both ends, a raw client and the accepted socket given to the reader. One table covers
 * requests that are sent in one go, with the client then ending its side. The later tests cover
 * pieces, bytes behind the request, and clients that stall until the deadline.
 */
#include "TestSupport.h"
#include "Unittipsocket.h"
#include "WebHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes of the system time, so the bounds below measure real
// waiting.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A real loopback connection: the accepted socket that the reader gets, and the client.
class RequestReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartupWinsock());
        Connect();
    }
    void TearDown() override {
        // The sockets go before the socket library is shut down; left to the destructors, they
        // would be closed after it.
        server_.reset();
        client_.reset();
        listener_.Close();
        CleanupWinsock();
    }

    // A fresh connection in place of the last one.
    void Connect() {
        // Both ends of the earlier connection are dropped first, so no unread bytes of one case
        // can reach the next.
        server_.reset();
        client_.reset();
        TIPAddress address;
        ASSERT_TRUE(StringToAddress(address, "127.0.0.1"));
        ASSERT_TRUE(listener_.Open());
        ASSERT_TRUE(listener_.Bind(address));
        ASSERT_TRUE(listener_.Listen(10));
        TIPAddress bound;
        // The port is read back from the bound socket, so the test depends on no fixed number.
        ASSERT_TRUE(listener_.GetLocalAddress(bound));
        // The system completes the connection from the listen queue, so connecting before Accept
        // on the same thread does not block.
        client_ = std::make_unique<TRawClient>(bound.Port);
        ASSERT_TRUE(client_->Connected());
        // Bounds the wait, so that a connection that never arrives fails the test instead of
        // hanging it in Accept.
        ASSERT_TRUE(listener_.WaitForRead(30000));
        TIPAddress peer;
        server_.reset(listener_.Accept(peer));
        ASSERT_NE(server_, nullptr);
    }

    // Sends the bytes, half-closes the client unless told otherwise, and reads.
    bool Read(const std::string& bytes, THTTPRequest& request, unsigned timeoutMs = 30000,
              bool close = true) {
        // Everything is sent before the reading begins, on one thread. That works because the
        // requests, about 9000 bytes at most, fit in the socket buffers.
        EXPECT_TRUE(client_->Send(bytes));
        // The half-close lets the reader see the end of the stream. Without it, only the empty
        // line or the deadline ends the reading.
        if (close)
            client_->ShutdownWrite();
        return ReadHttpRequest(server_.get(), request, timeoutMs);
    }

    TIPSocket listener_;
    std::unique_ptr<TRawClient> client_;
    std::unique_ptr<TIPSocket> server_;
};

struct TRequestCase {
    const char* name;
    std::string bytes;
    // True means that a target was found, not that the request was complete: a connection closed
    // after the request line still gives true.
    bool result;
    std::string target;
    bool hasCredentials;
    std::string user;
    std::string password;
};

// GoogleTest finds this function by its signature and prints the case name in its messages.
void PrintTo(const TRequestCase& c, std::ostream* os) {
    *os << c.name;
}

// The target starts right after the first blank, so a second blank makes it empty and the request
// fails. An overlong header is passed over, but an overlong request line yields no target. In
// "later-credentials-win" the headers decode to "a:b" and "c:d", and the final "x" is too short to
// decode, so "c:d" stays. The zero-byte texts are built with a length, because a plain literal
// would end at the first zero.
const TRequestCase RequestCases[] = {
    {"plain", "GET /?cmd=1&id=2 HTTP/1.1\r\nHost: x\r\n\r\n", true, "/?cmd=1&id=2", false, "", ""},
    {"lower-case-method", "get /a HTTP/1.1\r\n\r\n", true, "/a", false, "", ""},
    {"mixed-case-method", "gEt /a HTTP/1.1\r\n\r\n", true, "/a", false, "", ""},
    {"no-version", "GET /whole?rest\r\n\r\n", true, "/whole?rest", false, "", ""},
    {"two-blanks", "GET  /a HTTP/1.1\r\n\r\n", false, "", false, "", ""},
    {"method-only", "GET \r\n\r\n", false, "", false, "", ""},
    {"post", "POST /?cmd=1 HTTP/1.1\r\nContent-Length: 5\r\n\r\ncmd=1", false, "", false, "", ""},
    {"head", "HEAD / HTTP/1.1\r\n\r\n", false, "", false, "", ""},
    {"nothing", "", false, "", false, "", ""},
    {"later-get-wins", "GET /first HTTP/1.1\r\nGET /second HTTP/1.1\r\n\r\n", true, "/second", false, "", ""},
    // the reading ends at the empty line: what follows is not looked at
    {"after-empty-line", "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", true, "/a", false, "", ""},
    // a closed connection ends the reading like the empty line
    {"closed-before-empty-line", "GET /a HTTP/1.1\r\nHost: x\r\n", true, "/a", false, "", ""},
    {"overlong-header", "GET /a HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", true, "/a",
     false, "", ""},
    {"overlong-request-line", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", false, "", false, "",
     ""},
    {"credentials", "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n", true, "/", true, "user",
     "pass"},
    {"header-any-case", "GET / HTTP/1.1\r\naUTHORIZATION: bASIC dXNlcjpwYXNz\r\n\r\n", true, "/", true,
     "user", "pass"},
    // "u:p:a:ss": only the first colon separates the user name
    {"password-with-colons", "GET / HTTP/1.1\r\nAuthorization: Basic dTpwOmE6c3M=\r\n\r\n", true, "/", true,
     "u", "p:a:ss"},
    // ":" alone: empty user name and password
    {"lone-colon", "GET / HTTP/1.1\r\nAuthorization: Basic Og==\r\n\r\n", true, "/", true, "", ""},
    // "user" has no colon
    {"no-colon", "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n\r\n", true, "/", false, "", ""},
    {"nothing-after-basic", "GET / HTTP/1.1\r\nAuthorization: Basic\r\n\r\n", true, "/", false, "", ""},
    {"blank-after-basic", "GET / HTTP/1.1\r\nAuthorization: Basic \r\n\r\n", true, "/", false, "", ""},
    {"other-scheme", "GET / HTTP/1.1\r\nAuthorization: Bearer dXNlcjpwYXNz\r\n\r\n", true, "/", false, "",
     ""},
    // a later header replaces the first; one that does not decode changes nothing
    {"later-credentials-win",
     "GET / HTTP/1.1\r\nAuthorization: Basic YTpi\r\nAuthorization: Basic Yzpk\r\nAuthorization: Basic "
     "x\r\n\r\n",
     true, "/", true, "c", "d"},
    {"credentials-before-get", "Authorization: Basic YTpi\r\nGET /x HTTP/1.1\r\n\r\n", true, "/x", true, "a",
     "b"},
    // "a\0b:p\0w": zero bytes stay in the texts
    {"zero-bytes", "GET / HTTP/1.1\r\nAuthorization: Basic YQBiOnAAdw==\r\n\r\n", true, "/", true,
     std::string("a\0b", 3), std::string("p\0w", 3)},
    // a bare line feed ends no line; the closed connection then ends the reading
    {"bare-line-feeds", "GET / HTTP/1.1\nHost: x\n\n", false, "", false, "", ""},
};

// The parameter interface is added on its own because RequestReading already derives from Test;
// TestWithParam would bring in a second Test base.
class RequestReadingCases : public RequestReading, public ::testing::WithParamInterface<TRequestCase> {};

TEST_P(RequestReadingCases, ReadsTargetAndCredentials) {
    const TRequestCase& c = GetParam();
    THTTPRequest request;
    EXPECT_EQ(Read(c.bytes, request), c.result);
    // The fields are compared after a failed reading too: no target may be left in them then.
    EXPECT_EQ(request.URL.Text, c.target);
    EXPECT_EQ(request.HasCredentials, c.hasCredentials);
    EXPECT_EQ(request.AuthUser, c.user);
    EXPECT_EQ(request.AuthPassword, c.password);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestReadingCases, ::testing::ValuesIn(RequestCases), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest does not accept "-" in a test name, so "no-version" runs as "no_version". The
    // names must stay distinct after the change.
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

TEST_F(RequestReading, TargetIsParsed) {
    THTTPRequest request;
    ASSERT_TRUE(Read("GET /x/control.js?CMD=3&id=1#a HTTP/1.1\r\n\r\n", request));
    EXPECT_EQ(request.URL.Document, "control.js");
    EXPECT_EQ(request.URL.Path, "x");
    // Parameter names are found in any case: the request says CMD.
    EXPECT_EQ(request.URL.Params->Values("cmd"), "3");
    EXPECT_EQ(request.URL.Anchor, "a");
}

TEST_F(RequestReading, BytesBehindTheRequestStayInTheSocket) {
    THTTPRequest request;
    // The client stays open, and "rest" is sent together with the request. A reader that fetched
    // ahead past the empty line would swallow it.
    ASSERT_TRUE(Read("GET / HTTP/1.1\r\n\r\nrest", request, 30000, false));
    char buffer[4] = {};
    EXPECT_EQ(server_->Receive(buffer, 4, 30000), 4);
    EXPECT_EQ(std::string(buffer, 4), "rest");
}

// Pieces that arrive apart: lines, and the CR LF between them, split at every kind of place.
TEST_F(RequestReading, RequestInPieces) {
    // The cuts fall between CR and LF, inside a header name, inside the Base64 text and inside the
    // closing empty line.
    const std::vector<std::string> pieces = {"G",
                                             "ET /a?cmd=1 HTTP/1.1\r",
                                             "\nHost: x\r\nAuthoriz",
                                             "ation: Basic dXNl",
                                             "cjpwYXNz\r\n\r",
                                             "\n",
                                             "behind"};
    std::thread sender([&] {
        for (const auto& piece : pieces) {
            client_->Send(piece);
            // The pause keeps TCP from delivering neighbouring pieces as one, which would hide the
            // splits.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    THTTPRequest request;
    const bool result = ReadHttpRequest(server_.get(), request, 30000);
    // Joined before the socket is read again, so "behind" has been sent by then.
    sender.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(request.URL.Text, "/a?cmd=1");
    EXPECT_TRUE(request.HasCredentials);
    EXPECT_EQ(request.AuthUser, "user");
    EXPECT_EQ(request.AuthPassword, "pass");
    char buffer[6] = {};
    EXPECT_EQ(server_->Receive(buffer, 6, 30000), 6);
    EXPECT_EQ(std::string(buffer, 6), "behind");
}

TEST_F(RequestReading, ClosedConnectionLeavesTheSocketClosed) {
    THTTPRequest request;
    EXPECT_TRUE(Read("GET /a HTTP/1.1\r\n", request));
    // The reader closes its socket on the end of the stream, although the client only stopped
    // sending. Whoever wants to answer has to look at the socket as well as the result.
    EXPECT_FALSE(server_->IsOpen()) << "a true result that cannot be answered";
}

// Requests that never finish end at the deadline: not before it, and not much after.
TEST_F(RequestReading, BareLineFeedsEndAtTheDeadline) {
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_FALSE(Read("GET / HTTP/1.1\nHost: x\n\n", request, 700, false));
    // The lower bound allows 50 ms for clocks of different resolution; the wide upper one only has
    // to catch a reader that hangs.
    EXPECT_GE(MsSince(start), 650);
    EXPECT_LT(MsSince(start), 20000);
    // Unlike the end of the stream, the deadline leaves the socket open.
    EXPECT_TRUE(server_->IsOpen());
    EXPECT_EQ(request.URL.Text, "");
}

TEST_F(RequestReading, SilenceAfterTheRequestLineEndsAtTheDeadline) {
    THTTPRequest request;
    const auto start = Clock::now();
    // The time-out ends the reading like the empty line: the target read so far counts.
    EXPECT_TRUE(Read("GET /a HTTP/1.1\r\nHost: x\r\n", request, 700, false));
    EXPECT_GE(MsSince(start), 650);
    EXPECT_EQ(request.URL.Text, "/a");
}

// One byte every 150 ms: every single wait is short, the whole request never ends.
TEST_F(RequestReading, TricklingClientIsDroppedAtTheDeadline) {
    struct {
        std::string atOnce;
        std::string trickled;
        bool result; // the deadline ends the reading like the empty line
        // In the first case time runs out within the request line, so there is no target. In the
        // second that line is already complete and only a header trickles. Its 108 bytes would
        // take about 16 s, so a reader that finished the line before looking at the clock would
        // break the upper bound.
        std::string target;
    } const cases[] = {
        {"", "GET /?cmd=1 HTTP/1.1\r\n", false, ""},
        {"GET /?cmd=1 HTTP/1.1\r\n", "X-Slow: " + std::string(100, 'a'), true, "/?cmd=1"},
    };
    for (const auto& c : cases) {
        Connect();
        ASSERT_TRUE(client_->Send(c.atOnce));
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            for (char ch : c.trickled) {
                // The flag ends the sender after at most one more pause, instead of letting it
                // play out the whole text.
                if (stop || !client_->Send(std::string(1, ch)))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        });
        THTTPRequest request;
        const auto start = Clock::now();
        EXPECT_EQ(ReadHttpRequest(server_.get(), request, 1500), c.result) << c.trickled;
        // Taken before the join, so that the sender's last pause is not counted.
        const long long took = MsSince(start);
        stop = true;
        trickle.join();
        EXPECT_GE(took, 1400);
        EXPECT_LT(took, 15000) << "the deadline holds for the line in progress too";
        EXPECT_EQ(request.URL.Text, c.target);
    }
}

TEST_F(RequestReading, DeadlineHoldsAcrossTheWrapOfTheTickCount) {
    // Set before the reading starts, so that the whole wait runs under it. A deadline compared
    // without regard to the wrap could fire at once or hardly ever; the two time bounds catch
    // both.
    TTickShift shift(200);
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_FALSE(Read("GET / HTTP/1.1\n\n", request, 1000, false));
    EXPECT_GE(MsSince(start), 950);
    EXPECT_LT(MsSince(start), 20000);
}

TEST_F(RequestReading, NewRequestHasNoCredentials) {
    THTTPRequest request;
    // The flag is what tells missing credentials from empty ones: a lone ":" leaves the same empty
    // texts but sets it.
    EXPECT_FALSE(request.HasCredentials);
    EXPECT_EQ(request.URL.Text, "");
    EXPECT_EQ(request.AuthUser, "");
    EXPECT_EQ(request.AuthPassword, "");
}

} // namespace
