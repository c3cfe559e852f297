// The web control page in headless Chromium, served by the main window's own server while
// the window drives a pseudo-terminal camera: the frame of every button at the camera, the
// fields kept across the reload, markup in the page address shown as text and never run, and
// the login. tests/browser/webpanel.mjs clicks; this side decides each step and reads the
// camera between two steps. ORBITON_NO_BROWSER=1 skips these tests where no browser is wanted.
#include "DrivingSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The browser scripts live beside this folder of the sources.
std::string BrowserDir() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "browser").string();
}

// The script as a child process: requests on its standard input, one answer a line on its
// standard output; its errors go to the test's own.
class TBrowserScript {
public:
    TBrowserScript() = default;
    ~TBrowserScript() { Stop(); }
    TBrowserScript(const TBrowserScript&) = delete;
    TBrowserScript& operator=(const TBrowserScript&) = delete;

    // "" when it runs, else why not.
    std::string Start(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return std::strerror(errno);
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return std::strerror(errno);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Nothing of the window's (the server socket, the terminal) goes to the browser.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (error != 0) {
            pid_ = -1;
            Stop();
            return std::strerror(error);
        }
        // A script that died must show up as a failed write, not end the test.
        oldPipe_ = std::signal(SIGPIPE, SIG_IGN);
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
        return std::string();
    }

    bool WriteLine(const std::string& line) {
        const std::string data = line + "\n";
        std::size_t sent = 0;
        while (in_ >= 0 && sent < data.size()) {
            const ssize_t n = write(in_, data.data() + sent, data.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return sent == data.size();
    }

    // One line without its end; false when the script ended or timeoutMs passed. turn runs
    // between two looks, so the window keeps working meanwhile.
    bool ReadLine(std::string& line, int timeoutMs, const std::function<void()>& turn) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            if (out_ < 0 || std::chrono::steady_clock::now() > end)
                return false;
            pollfd item{out_, POLLIN, 0};
            poll(&item, 1, 5);
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n > 0)
                buffer_.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(out_);
                out_ = -1;
            }
            turn();
        }
    }

    // Asks the script to end, then insists.
    void Stop() {
        if (in_ >= 0) {
            WriteLine(R"({"op":"quit"})");
            close(in_);
            in_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            bool ended = false;
            for (int signal : {0, SIGTERM, SIGKILL}) {
                if (signal != 0)
                    kill(pid_, signal);
                for (int i = 0; i < 200 && !ended; ++i) {
                    ended = waitpid(pid_, &status, WNOHANG) == pid_;
                    if (!ended)
                        usleep(25000);
                }
                if (ended)
                    break;
            }
            if (!ended)
                waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
        if (oldPipe_ != SIG_ERR) {
            std::signal(SIGPIPE, oldPipe_);
            oldPipe_ = SIG_ERR;
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    void (*oldPipe_)(int) = SIG_ERR;
};

const std::string Listening = "Serwer HTTP nasłuchuje pod adresem: 127.0.0.1:";

// Pelco-D frames of camera id as the tables give them.
std::string Stop(int id) {
    return PelcoD(id, 0x00, 0x00, 0x00, 0x00);
}
std::string Preset(int id, int command2, int number) {
    return PelcoD(id, 0x00, command2, 0x00, number);
}
const int GotoPreset = 0x07, SetPreset = 0x03, ClearPreset = 0x05;

struct TCommandButton {
    const char* Name; // as the script finds it: by its place on the page
    const char* Caption;
    bool Moves; // armed the repeater: the frame comes again until a stop
    std::function<std::string(int id, int speed)> Frame;
};

// Bytes 2..5 of the frame: Command1, Command2, Data1, Data2.
auto Fixed(int c1, int c2) {
    return [=](int id, int) { return PelcoD(id, c1, c2, 0x00, 0x00); };
}

const TCommandButton CommandButtons[] = {
    {"zoom-", "-", true, Fixed(0x00, 0x40)},
    {"zoom+", "+", true, Fixed(0x00, 0x20)},
    {"focus-", "-", true, Fixed(0x00, 0x80)},
    {"focus+", "+", true, Fixed(0x01, 0x00)},
    {"iris-", "-", true, Fixed(0x04, 0x00)},
    {"iris+", "+", true, Fixed(0x02, 0x00)},
    {"left-up", " ", true, [](int id, int v) { return PelcoD(id, 0x00, 0x0C, v, v); }},
    {"up", "↑", true, [](int id, int v) { return PelcoD(id, 0x00, 0x08, 0x00, v); }},
    {"right-up", " ", true, [](int id, int v) { return PelcoD(id, 0x00, 0x0A, v, v); }},
    {"left", "←", true, [](int id, int v) { return PelcoD(id, 0x00, 0x04, v, 0x00); }},
    {"stop", "X", false, [](int id, int) { return Stop(id); }},
    {"right", "→", true, [](int id, int v) { return PelcoD(id, 0x00, 0x02, v, 0x00); }},
    {"left-down", " ", true, [](int id, int v) { return PelcoD(id, 0x00, 0x14, v, v); }},
    {"down", "↓", true, [](int id, int v) { return PelcoD(id, 0x00, 0x10, 0x00, v); }},
    {"right-down", " ", true, [](int id, int v) { return PelcoD(id, 0x00, 0x12, v, v); }},
};

std::string Text(const QJsonObject& object, const char* key) {
    return object.value(key).toString().toStdString();
}

// "FF 01 ... | FF 01 ...": the frames of a block, for a failure message.
std::string Frames(const std::string& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 7)
        text += (text.empty() ? "" : " | ") + Hex(bytes.substr(at, 7));
    return text.empty() ? "nothing" : text;
}

class WebPanel : public DrivingWindow {
protected:
    void SetUp() override {
        if (std::getenv("ORBITON_NO_BROWSER") != nullptr)
            GTEST_SKIP() << "ORBITON_NO_BROWSER is set";
        DrivingWindow::SetUp();
        node = FindOnPath("node");
        ASSERT_FALSE(node.empty()) << "node is not on PATH: install Node.js (./orbiton.sh test does)";
        ASSERT_FALSE(FindOnPath("chromium").empty())
            << "chromium is not on PATH: install Chromium (./orbiton.sh test does)";
        ASSERT_TRUE(std::filesystem::exists(BrowserDir() + "/node_modules/playwright-core/package.json"))
            << "playwright-core is missing: run `npm ci` in " << BrowserDir() << " (./orbiton.sh test does)";
        ASSERT_TRUE(OpenSerial());
    }
    void TearDown() override {
        script.Stop();
        DrivingWindow::TearDown();
    }

    // As the operator starts it: loopback, a port the system chooses, "Włączony".
    int StartServer() {
        ClickTab(form->PageControlBottom, form->TabSheetServer);
        TComboBox* box = form->ComboBoxLocalAddress;
        box->SetItemIndex(box->Items()->IndexOf("127.0.0.1"));
        form->EditLocalPort->SetText("0");
        Click(form->CheckBoxServer);
        Pump();
        EXPECT_TRUE(form->CheckBoxServer->Checked());
        const std::string port = form->EditLocalPort->Text();
        const std::vector<std::string> log = Log();
        EXPECT_NE(std::find(log.begin(), log.end(), Listening + port + "..."), log.end())
            << "the log names the port shown, " << port;
        return StrToIntDef(port, 0);
    }

    void StartBrowser(int port) {
        ASSERT_GT(port, 0);
        const std::string error =
            script.Start({node, BrowserDir() + "/webpanel.mjs", "http://127.0.0.1:" + std::to_string(port)});
        ASSERT_EQ(error, "") << "node did not start";
    }

    // The loop turns and the camera's bytes are kept while the browser works.
    void Turn() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        far += pty->Receive(1 << 16, 0);
    }
    void Wait(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // One request to the script and its answer; a refused request is a failure.
    QJsonObject Ask(QJsonObject request) {
        const std::string op = Text(request, "op");
        if (!script.WriteLine(QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString())) {
            ADD_FAILURE() << "the browser script is gone (" << op << ")";
            return {};
        }
        std::string line;
        if (!script.ReadLine(line, 20000, [this] { Turn(); })) {
            ADD_FAILURE() << "no answer from the browser script to " << op;
            return {};
        }
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_TRUE(answer.value("ok").toBool()) << op << ": " << line;
        return answer;
    }
    QJsonObject Open(const std::string& path, const char* user = nullptr, const char* password = nullptr) {
        QJsonObject request{{"op", "open"}, {"path", QString::fromStdString(path)}};
        if (user != nullptr) {
            request["user"] = user;
            request["password"] = password;
        }
        return Ask(request);
    }
    QJsonObject ClickButton(const std::string& name) {
        return Ask({{"op", "click"}, {"button", QString::fromStdString(name)}});
    }
    QJsonObject Fields(const QJsonObject& answer) { return answer.value("fields").toObject(); }
    QJsonObject Mode(const char* label) { return Fields(Ask({{"op", "mode"}, {"label", label}})); }
    QJsonObject TypeInto(const char* field, const std::string& text) {
        return Fields(Ask({{"op", "type"}, {"field", field}, {"text", QString::fromStdString(text)}}));
    }

    // The fields of a page that came back after a click: what was sent, mode "Goto".
    void ExpectFields(const QJsonObject& fields, const std::string& id, const std::string& speed,
                      const std::string& cp) {
        EXPECT_EQ(Text(fields, "id"), id);
        EXPECT_EQ(Text(fields, "speed"), speed);
        EXPECT_EQ(Text(fields, "cp"), cp);
        EXPECT_EQ(Text(fields, "customCaption"), cp);
        EXPECT_EQ(Text(fields, "pm"), "0") << "the preset mode is back at Goto";
    }

    // What reached the camera since the last check: repeats of the movement before (the
    // repeater runs until the next reader tick sends this one), then the frame once.
    void ExpectFrame(const std::string& frame, bool moves, const std::string& after) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::size_t at = checked;
        bool found = false, stray = false;
        while (!found && !stray && std::chrono::steady_clock::now() < end) {
            Turn();
            for (; !found && !stray && at + 7 <= far.size(); at += 7) {
                const std::string got = far.substr(at, 7);
                found = got == frame;
                stray = !found && got != repeating;
            }
        }
        EXPECT_TRUE(found && !stray) << "after " << after << ": expected "
                                     << (repeating.empty() ? "" : "repeats of " + Hex(repeating) + ", then ")
                                     << Hex(frame) << "; the camera got " << Frames(far.substr(checked));
        checked = found ? at : far.size();
        repeating = moves ? frame : std::string();
    }
    void ExpectNothingMore(const std::string& after) {
        // Two ticks of the reader and of the repeater.
        Wait(600);
        EXPECT_EQ(Frames(far.substr(checked)), "nothing") << "after " << after;
        checked = far.size();
    }

    // Clicks a button and checks the page that comes back and the camera's frame.
    void PressOnPage(const std::string& name, const std::string& caption, const std::string& frame,
                     bool moves, const std::string& id, const std::string& speed, const std::string& cp) {
        SCOPED_TRACE(name);
        const QJsonObject answer = ClickButton(name);
        EXPECT_EQ(Text(answer, "caption"), caption);
        EXPECT_EQ(answer.value("status").toInt(), 200);
        ExpectFields(Fields(answer), id, speed, cp);
        ExpectFrame(frame, moves, name);
    }

    std::string node;
    TBrowserScript script;
    std::string far;         // every byte the camera got
    std::size_t checked = 0; // up to here the frames were expected
    std::string repeating;   // the frame the repeater may still send
};

TEST_F(WebPanel, EveryCommandButtonSendsItsFrameAndAStopEndsTheRepeats) {
    ASSERT_NO_FATAL_FAILURE(StartBrowser(StartServer()));
    const QJsonObject first = Open("/");
    ASSERT_EQ(first.value("status").toInt(), 200);
    const QJsonObject fields = Fields(first);
    ExpectFields(fields, "1", "32", "90");

    QDir().mkpath(SCREENSHOT_DIR);
    const std::string picture = std::string(SCREENSHOT_DIR) + "/web-panel-chromium.png";
    std::filesystem::remove(picture);
    Ask({{"op", "screenshot"}, {"file", QString::fromStdString(picture)}});
    EXPECT_GT(std::filesystem::exists(picture) ? std::filesystem::file_size(picture) : 0u, 1000u);

    for (const TCommandButton& button : CommandButtons) {
        PressOnPage(button.Name, button.Caption, button.Frame(1, 32), button.Moves, "1", "32", "90");
        if (button.Moves)
            PressOnPage("stop", "X", Stop(1), false, "1", "32", "90");
    }

    // Another camera and speed, typed into the page, go out and stay in the fields.
    TypeInto("id", "7");
    TypeInto("speed", "45");
    PressOnPage("right-up", " ", PelcoD(7, 0x00, 0x0A, 45, 45), true, "7", "45", "90");
    PressOnPage("down", "↓", PelcoD(7, 0x00, 0x10, 0x00, 45), true, "7", "45", "90");
    PressOnPage("stop", "X", Stop(7), false, "7", "45", "90");
    ExpectNothingMore("the last stop");
}

TEST_F(WebPanel, EveryPresetButtonGoesToSetsOrClearsItsPresetInTheChosenMode) {
    ASSERT_NO_FATAL_FAILURE(StartBrowser(StartServer()));
    ASSERT_EQ(Open("/?id=3&speed=20").value("status").toInt(), 200);
    const struct {
        const char* Label;
        const char* Value;
        int Command2;
    } modes[] = {{"Goto", "0", GotoPreset}, {"Set", "1", SetPreset}, {"Clear", "2", ClearPreset}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.Label);
        for (int number = 1; number <= 18; ++number) {
            // 18 is the custom preset button, with its number as its caption.
            EXPECT_EQ(Text(Mode(mode.Label), "pm"), mode.Value);
            const bool custom = number == 18;
            const int preset = custom ? 90 : number;
            PressOnPage(custom ? "custom" : "preset" + std::to_string(number), std::to_string(preset),
                        Preset(3, mode.Command2, preset), false, "3", "20", "90");
        }
    }

    // The custom number typed into "cp" becomes the button's caption at each key release,
    // is sent, and stays after the reload.
    EXPECT_EQ(Text(TypeInto("cp", "142"), "customCaption"), "142");
    EXPECT_EQ(Text(Mode("Set"), "pm"), "1");
    PressOnPage("custom", "142", Preset(3, SetPreset, 142), false, "3", "20", "142");
    PressOnPage("custom", "142", Preset(3, GotoPreset, 142), false, "3", "20", "142");
    // A custom text of 0 or no number is no preset: the request is a plain stop.
    for (const char* text : {"0", "abc"}) {
        EXPECT_EQ(Text(TypeInto("cp", text), "customCaption"), text);
        PressOnPage("custom", text, Stop(3), false, "3", "20", text);
    }
    ExpectNothingMore("the last preset");
}

TEST_F(WebPanel, MarkupInThePageAddressIsShownAsTextAndNeverRuns) {
    ASSERT_NO_FATAL_FAILURE(StartBrowser(StartServer()));
    ASSERT_EQ(Open("/").value("status").toInt(), 200);
    const std::string cleanTags = Text(Ask({{"op", "inspect"}}), "tags");
    ASSERT_NE(cleanTags, "");

    // Chromium percent-encodes quotes, angle brackets and blanks in the query as it sends it;
    // the page gets the rest as written. No "/" in them: the server takes the text after the
    // last "/" of the whole target as the document name, and that is no page.
    const char* addresses[] = {
        "/?id=<img src=x "
        "onerror=\"window.__injected=1;alert(1)\">&speed=\"><script>window.__injected=2;alert(2)"
        "&cp='><svg onload=window.__injected=3;alert(3)>",
        "/?id=\"><script>alert(4)<%2Fscript>&speed=<b onmouseover=alert(5)>5&cp=90\"><iframe "
        "src=javascript:window.top.__injected=6>",
        "/?id=%22%3E%3Cscript%3Ewindow.__injected=7%3C%2Fscript%3E&speed=32&cp=%3Cimg%20src=x%20onerror="
        "alert(8)%3E",
    };
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        const QJsonObject answer = Open(address);
        ASSERT_EQ(answer.value("status").toInt(), 200);
        const QJsonObject fields = Fields(answer);
        // The query as the browser sent it: each field holds its own parameter's text.
        std::string query = Text(fields, "search");
        ASSERT_EQ(query.rfind("?id=", 0), 0u) << query;
        std::map<std::string, std::string> sent;
        for (std::size_t at = 1; at <= query.size();) {
            std::size_t end = query.find('&', at);
            if (end == std::string::npos)
                end = query.size();
            const std::string pair = query.substr(at, end - at);
            const std::size_t equals = pair.find('=');
            sent.emplace(pair.substr(0, equals), pair.substr(equals + 1));
            at = end + 1;
        }
        EXPECT_EQ(Text(fields, "id"), sent["id"]);
        EXPECT_EQ(Text(fields, "speed"), sent["speed"]);
        EXPECT_EQ(Text(fields, "cp"), sent["cp"]);
        EXPECT_EQ(Text(fields, "customCaption"), sent["cp"]);
        const std::string& id = sent["id"];
        EXPECT_TRUE(id.find("img") != std::string::npos || id.find("script") != std::string::npos)
            << "the markup reached the page: " << id;

        Wait(300); // an image's error or a frame's load would have fired by now
        const QJsonObject seen = Ask({{"op", "inspect"}});
        EXPECT_EQ(seen.value("dialogs").toArray().size(), 0) << QJsonDocument(seen).toJson().toStdString();
        EXPECT_TRUE(seen.value("global").isNull()) << "script ran: " << Text(seen, "global");
        EXPECT_EQ(Text(seen, "tags"), cleanTags) << "no element was added";
    }
    ExpectNothingMore("pages without a command");
}

TEST_F(WebPanel, WithAuthenticationThePageNeedsTheLoginAndTheCommandsGoThroughWithIt) {
    ClickTab(form->PageControlBottom, form->TabSheetServer);
    Click(form->CheckBoxAuthenticate);
    Pump();
    ASSERT_TRUE(form->EditAuthUser->Enabled());
    QTest::keyClicks(form->EditAuthUser->Widget(), "operator");
    QTest::keyClicks(form->EditAuthPass->Widget(), "Pan-Tilt 7");
    ASSERT_NO_FATAL_FAILURE(StartBrowser(StartServer()));

    const struct {
        const char* Name;
        const char* User; // null: no credentials at all
        const char* Password;
    } refused[] = {
        {"no credentials", nullptr, nullptr},
        {"a password in another letter case", "operator", "pan-tilt 7"},
        {"another user", "Operator", "Pan-Tilt 7"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        const QJsonObject answer = Open("/?id=1&speed=32&pm=0&cp=90&cmd=3&preset=0", c.User, c.Password);
        EXPECT_EQ(answer.value("status").toInt(), 401);
        EXPECT_FALSE(answer.contains("fields")) << "no control page";
        ExpectNothingMore(c.Name);
    }

    const QJsonObject answer = Open("/", "operator", "Pan-Tilt 7");
    ASSERT_EQ(answer.value("status").toInt(), 200);
    ExpectFields(Fields(answer), "1", "32", "90");
    PressOnPage("up", "↑", PelcoD(1, 0x00, 0x08, 0x00, 32), true, "1", "32", "90");
    PressOnPage("stop", "X", Stop(1), false, "1", "32", "90");
    PressOnPage("preset5", "5", Preset(1, GotoPreset, 5), false, "1", "32", "90");
    ExpectNothingMore("the last preset");
}

} // namespace
