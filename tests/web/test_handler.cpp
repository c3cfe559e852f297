/*
 * Runs a real web server and compares its whole answers, headers included, with texts assembled
 * here. The fixture fills in page and server name, Start adds the login settings and launches the
 * server, and requests then go out through curl, or as raw bytes where curl would not send them.
 * After the answers, the commands taken from the server show what the requests queued. Settings
 * are put into the harness before the start, and the expected answers are built once, when the
 * program loads.
 */
#include "WebHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

const char* const ServerName = "Orbiton 5.6 (Serwer)   KORMIL 2011";
const std::string Page =
    "<html><title>Orbiton 5.6 (Serwer)   KORMIL 2011</title>sterowanie kamerą</html>\r\n";

// The body line is the one part that differs between the error pages, so a 401 and a 404 share
// everything else byte for byte.
std::string ErrorDocument(const std::string& bodyLine) {
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
           "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\r\n"
           "<HTML>\r\n"
           "<HEAD>\r\n"
           "<TITLE>" +
           std::string(ServerName) +
           "</TITLE><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-2\">\r\n"
           "</HEAD>\r\n"
           "<BODY>\r\n" +
           bodyLine +
           "\r\n"
           "</BODY>\r\n"
           "</HTML>\r\n";
}

// The length is counted in bytes, not letters: the script for -1, "var qxCmd = -1;" with its CR
// LF, gives 17. The WWW-Authenticate header is expected with every status, 200 and 404 too.
std::string ExpectedAnswer(const std::string& status, const std::string& body) {
    return status +
           "\r\n"
           "Server: " +
           ServerName +
           "\r\n"
           "Cache-Control: no-store, no-cache\r\n"
           "WWW-Authenticate: Basic realm=\"Orbiton Authenticate\"\r\n"
           "Content-Type: text/html\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Connection: close\r\n"
           "\r\n" +
           body;
}

// These constants are initialised in the order they are written, so Page has to stay above them;
// moved below, it would be read before it is constructed.
const std::string Answer200Page = ExpectedAnswer("HTTP/1.1 200 OK", Page);
const std::string Answer401 =
    ExpectedAnswer("HTTP/1.1 401 Authorization Required", ErrorDocument("<H1>401 Unauthorized.</H1>"));
const std::string Answer404 =
    ExpectedAnswer("HTTP/1.1 404 Not found", ErrorDocument("<H1>Dokument nie istnieje</H1>"));
// The script shows the command as the full number, while the queue keeps its low byte: cmd=300 is
// written as 300 but queued as 44.
std::string AnswerScript(int cmd) {
    return ExpectedAnswer("HTTP/1.1 200 OK", "var qxCmd = " + std::to_string(cmd) + ";\r\n");
}

using TItem = std::tuple<int, int, int>; // command, address, value

// Tuples bring the comparison, ordering and printing that the assertions and the std::set below
// need. The order of the queue is kept.
std::vector<TItem> Items(const std::vector<TPelcoCommandItem>& items) {
    std::vector<TItem> result;
    for (const auto& item : items)
        result.emplace_back(item.Command, item.Address, item.Value);
    return result;
}

class WebHandler : public ::testing::Test {
protected:
    // The server is not started here, so a test can still change the data first, as the one with
    // the empty page does.
    void SetUp() override {
        server_.Data.ServerName = ServerName;
        server_.Data.Page = Page;
    }
    void Start(bool authenticate = false, const std::string& user = "", const std::string& password = "") {
        server_.Data.Authenticate = authenticate;
        server_.Data.User = user;
        server_.Data.Password = password;
        // A failed ASSERT leaves only this helper; the calling test carries on and then fails at
        // its requests.
        ASSERT_TRUE(server_.Start());
    }
    // The whole answer that curl receives, headers included.
    std::string Curl(const std::string& target, const std::vector<std::string>& extra = {}) {
        // With this option curl writes the status line and headers in front of the body, which
        // makes the output comparable with ExpectedAnswer.
        std::vector<std::string> args = {"--include"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(server_.Url(target));
        const TCurlResult result = RunCurl(args);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(result.exitCode, 0) << target;
        return result.output;
    }

    TWebHarness server_;
};

struct TAnswerCase {
    std::string target;
    std::string answer;
    // No value means that the queue must be empty after the request, not that it goes unchecked.
    std::optional<TItem> queued;
};

// Every document and parameter combination, authentication off, driven by curl.
TEST_F(WebHandler, AnswersAndQueuesByTargetAndParameters) {
    // Numbers are cut to their low byte for the queue: 300 - 256 = 44, preset 261 becomes 5, id
    // 257 becomes 1 and speed -2 becomes 254. With a preset above 0, pm 0, 1 and 2 select the
    // commands 17, 15 and 16, the preset takes the place of the speed, and a missing or other pm
    // queues nothing. A preset of 0 or less leaves an ordinary command. A negative cmd queues
    // nothing in either case.
    const TAnswerCase cases[] = {
        {"/", Answer200Page, std::nullopt},
        {"/any/path/", Answer200Page, std::nullopt},
        {"/?cmd=3&id=1&speed=32", Answer200Page, TItem{3, 1, 32}},
        {"/dir/sub/?cmd=3&id=1&speed=32", Answer200Page, TItem{3, 1, 32}},
        {"/control.js", AnswerScript(-1), std::nullopt},
        {"/x/control.js?cmd=2&id=7&speed=63", AnswerScript(2), TItem{2, 7, 63}},
        {"/control.js?cmd=300&id=1&speed=32", AnswerScript(300), TItem{44, 1, 32}},
        {"/index.html?cmd=1&id=1&speed=1", Answer404, std::nullopt},
        {"/Control.js?cmd=1", Answer404, std::nullopt},
        {"/control.js/x?cmd=1", Answer404, std::nullopt},
        // presets: pm chooses the command, cmd only has to be 0 or more
        {"/?cmd=0&preset=5&pm=1&id=2", Answer200Page, TItem{15, 2, 5}},
        {"/?cmd=9&preset=5&pm=0&id=2&speed=40", Answer200Page, TItem{17, 2, 5}},
        {"/?cmd=0&preset=261&pm=2&id=2", Answer200Page, TItem{16, 2, 5}},
        {"/?preset=5&pm=0&id=2", Answer200Page, std::nullopt},
        {"/?cmd=0&preset=5&pm=7", Answer200Page, std::nullopt},
        {"/?cmd=0&preset=5", Answer200Page, std::nullopt},
        {"/?cmd=0&preset=0&id=1&speed=9", Answer200Page, TItem{0, 1, 9}},
        {"/?cmd=4&preset=-3&id=1&speed=9", Answer200Page, TItem{4, 1, 9}},
        // missing or unreadable numbers read as -1, of which the low byte is 255
        {"/?cmd=3", Answer200Page, TItem{3, 255, 255}},
        {"/?cmd=3&id=&speed=fast", Answer200Page, TItem{3, 255, 255}},
        {"/?cmd=3&id=257&speed=-2", Answer200Page, TItem{3, 1, 254}},
        {"/?cmd=0x0A&id=$10&speed=+7", Answer200Page, TItem{10, 16, 7}},
        {"/?cmd=%33&id=1&speed=1", Answer200Page, std::nullopt},
        {"/control.js?cmd=-5&id=1", AnswerScript(-5), std::nullopt},
        {"/control.js?cmd=x", AnswerScript(-1), std::nullopt},
        // names in any case; the first of two equal names counts
        {"/?CMD=3&Id=4&SPEED=5", Answer200Page, TItem{3, 4, 5}},
        {"/control.js?cmd=3&cmd=4&id=1&speed=2&id=9", AnswerScript(3), TItem{3, 1, 2}},
    };
    Start();
    for (const auto& c : cases) {
        EXPECT_EQ(Curl(c.target), c.answer) << c.target;
        // All cases share one server, so the queue is emptied after each; a leftover would be
        // blamed on the next target. This also relies on a command being queued before its answer
        // is complete.
        const auto queued = Items(server_.TakeCommands());
        if (c.queued)
            EXPECT_EQ(queued, std::vector<TItem>{*c.queued}) << c.target;
        else
            EXPECT_TRUE(queued.empty()) << c.target;
    }
}

TEST_F(WebHandler, ContentLengthOfAnEmptyPageIsZero) {
    server_.Data.Page.clear();
    Start();
    const THttpAnswer answer = THttpAnswer::Parse(Curl("/"));
    // Fatal, since the fields of an answer that could not be parsed say nothing.
    ASSERT_TRUE(answer.valid);
    EXPECT_EQ(answer.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.Header("Content-Length"), "0");
    EXPECT_EQ(answer.body, "");
}

struct TLoginCase {
    const char* name;
    std::vector<std::string> curlArgs;
    bool served;
};

TEST_F(WebHandler, LoginIsCheckedWhenSwitchedOn) {
    // The password holds a colon itself, so it matches only if the split is made at the first one.
    // The near misses cover letter case, a shortened password and a lengthened one.
    const TLoginCase cases[] = {
        {"none", {}, false},
        {"right", {"--user", "operator:Tajne:hasło"}, true},
        {"password-case", {"--user", "operator:tajne:hasło"}, false},
        {"password-prefix", {"--user", "operator:Tajne:has"}, false},
        {"password-longer", {"--user", "operator:Tajne:hasło!"}, false},
        {"user-case", {"--user", "Operator:Tajne:hasło"}, false},
        {"empty", {"--user", ":"}, false},
    };
    Start(true, "operator", "Tajne:hasło");
    for (const auto& c : cases) {
        // The page and the script alike; nothing is queued without a login.
        auto args = c.curlArgs;
        EXPECT_EQ(Curl("/?cmd=1&id=2&speed=3", args), c.served ? Answer200Page : Answer401) << c.name;
        // Without a login even an unknown document gives 401, so the check comes before the
        // document is looked up. With one, the 404 queues nothing despite its cmd, which is why a
        // single item is expected below.
        EXPECT_EQ(Curl("/nothing.html?cmd=1", args), c.served ? Answer404 : Answer401) << c.name;
        const auto queued = Items(server_.TakeCommands());
        if (c.served)
            EXPECT_EQ(queued, std::vector<TItem>{TItem(1, 2, 3)}) << c.name;
        else
            EXPECT_TRUE(queued.empty()) << c.name;
    }
}

TEST_F(WebHandler, EmptyCredentialsNeedTheColon) {
    Start(true, "", "");
    // "Og==" decodes to a lone ":", an empty user name with an empty password, which equals the
    // settings. Sending no credentials is a different thing and is refused, although both texts
    // are empty then too.
    EXPECT_EQ(Exchange(server_.Port(), "GET / HTTP/1.1\r\nAuthorization: Basic Og==\r\n\r\n"), Answer200Page);
    EXPECT_EQ(Exchange(server_.Port(), "GET / HTTP/1.1\r\n\r\n"), Answer401);
    // "user" without a colon: no credentials at all
    EXPECT_EQ(Exchange(server_.Port(), "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n\r\n"), Answer401);
    EXPECT_EQ(Exchange(server_.Port(), "GET / HTTP/1.1\r\nAuthorization: Basic\r\n\r\n"), Answer401);
}

TEST_F(WebHandler, LoginSwitchedOffAfterARestartIsNotAsked) {
    Start(true, "operator", "secret");
    EXPECT_EQ(Curl("/?cmd=1"), Answer401);
    server_.Stop();
    Start(false, "", "");
    EXPECT_EQ(Curl("/?cmd=1&id=1&speed=1"), Answer200Page);
    EXPECT_EQ(Curl("/?cmd=1&id=1&speed=1", {"--user", "operator:wrong"}), Answer200Page)
        << "wrong credentials do not matter when no login is asked";
    // Two, not three: the request refused before the restart must not have left a command behind.
    EXPECT_EQ(server_.TakeCommands().size(), 2u);
}

struct TRawCase {
    const char* name;
    std::string request;
    std::string answer; // empty: the connection is closed without a word
    std::optional<TItem> queued;
};

// Requests that curl would not send.
TEST_F(WebHandler, RawRequests) {
    // The target is cut at "#" before the query is looked for. So "cmd=8" behind the anchor is
    // ignored, and in "/#x?cmd=7" the whole query belongs to the anchor and no command is found.
    // In the last case everything up to "@" goes, leaving cmd=2 without id or speed, hence 255 for
    // both.
    const TRawCase cases[] = {
        {"lower-case-method", "get /?cmd=5&id=1&speed=2 HTTP/1.1\r\n\r\n", Answer200Page, TItem{5, 1, 2}},
        {"http-1.0-no-version", "GET /control.js?cmd=6&id=3&speed=4\r\n\r\n", AnswerScript(6),
         TItem{6, 3, 4}},
        {"anchor", "GET /?cmd=7&id=1&speed=2#cmd=8 HTTP/1.1\r\n\r\n", Answer200Page, TItem{7, 1, 2}},
        {"anchor-before-query", "GET /#x?cmd=7 HTTP/1.1\r\n\r\n", Answer200Page, std::nullopt},
        {"two-blanks", "GET  /?cmd=1 HTTP/1.1\r\n\r\n", "", std::nullopt},
        {"post", "POST /?cmd=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "", std::nullopt},
        {"no-request-line", "\r\n", "", std::nullopt},
        // the user information cut at an "@" of the query takes the query with it
        {"at-sign", "GET /?cmd=1&id=2@x/control.js?cmd=2 HTTP/1.1\r\n\r\n", AnswerScript(2),
         TItem{2, 255, 255}},
    };
    Start();
    for (const auto& c : cases) {
        EXPECT_EQ(Exchange(server_.Port(), c.request), c.answer) << c.name;
        const auto queued = Items(server_.TakeCommands());
        if (c.queued)
            EXPECT_EQ(queued, std::vector<TItem>{*c.queued}) << c.name;
        else
            EXPECT_TRUE(queued.empty()) << c.name;
    }
}

TEST_F(WebHandler, ClientThatGivesUpGetsNothingAndQueuesNothing) {
    Start();
    TRawClient client(server_.Port());
    ASSERT_TRUE(client.Send("GET /?cmd=1&id=1"));
    // Only the sending side ends, so the client could still receive an answer if the server
    // wrongly sent one.
    client.ShutdownWrite();
    bool closed = false;
    EXPECT_EQ(client.ReadAll(60000, &closed), "");
    // Checked apart from the text, because an empty result alone would not show that the server
    // ended the connection.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(server_.TakeCommands().empty());
}

TEST_F(WebHandler, ConcurrentRequestsEachQueueTheirCommand) {
    constexpr int Clients = 500;
    // A burst of 500 connects overflows the program's backlog of 10, and the system then
    // leaves the rest to TCP's retransmission back-off (seconds to minutes); the room in
    // the backlog is not what this test is about.
    server_.Data.Authenticate = false;
    // Calls the harness directly, as the fixture's Start does not pass on the third argument, the
    // room for waiting connections.
    ASSERT_TRUE(server_.Start(100, 0, Clients));
    std::atomic<int> answered{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.reserve(Clients);
    for (int i = 0; i < Clients; ++i) {
        // The index is captured by value; by reference, the threads would read a counter that the
        // loop is still changing.
        threads.emplace_back([&, i] {
            // Each thread waits here until all have been created, so that the requests really
            // overlap.
            while (!go)
                std::this_thread::yield();
            // Id and speed together identify the client: number 300 sends cmd 12, id 44 and speed
            // 1. Every value fits in a byte, so nothing is cut.
            const std::string target = "/?cmd=" + std::to_string(i % 18) + "&id=" + std::to_string(i % 256) +
                                       "&speed=" + std::to_string(i / 256);
            if (Exchange(server_.Port(), "GET " + target + " HTTP/1.1\r\n\r\n") == Answer200Page)
                ++answered;
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered, Clients);
    std::set<TItem> expected;
    for (int i = 0; i < Clients; ++i)
        expected.emplace(i % 18, i % 256, i / 256);
    const auto queued = Items(server_.TakeCommands());
    // The set comparison ignores the order of arrival but would also hide a command queued twice;
    // the count catches that.
    EXPECT_EQ(queued.size(), static_cast<std::size_t>(Clients));
    EXPECT_EQ(std::set<TItem>(queued.begin(), queued.end()), expected);
}

} // namespace
