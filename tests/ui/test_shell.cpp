// The main window's shell: start-up, the first tick, the log's housekeeping, the page
// changes, the close question, the end of the session and the socket library's start.
#include "DrivingSupport.h"
#include "FileSupport.h"
#include "OrbitonTestAccess.h"
#include "PtyPort.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "Unittipsocket.h"
#include "WebHarness.h"
#include "WinSock.h"

#include <QByteArray>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

const char* const NetworkFailure =
    "Błąd inicjalizacji obsługi sieci - funkcja serwera HTTP oraz połączenie TCP/IP będzie nieaktywne.";

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        form = new TFormOrbiton(Application);
        form->AfterConstruction();
        LoadSettingsAsAtStart(form);
    }
    void TearDown() override {
        if (form != nullptr)
            form->Free();
        SetWSAStartupFailure(0);
    }

    // The server on loopback, on a port the system chooses.
    void StartServer() {
        form->ComboBoxLocalAddress->SetItemIndex(form->ComboBoxLocalAddress->Items()->IndexOf("127.0.0.1"));
        form->EditLocalPort->SetText("0");
        form->CheckBoxServer->SetChecked(true);
        ASSERT_TRUE(form->CheckBoxServer->Checked());
    }

    // Picks a page as the user does, by clicking its tab.
    void ClickTab(TPageControl* pages, int index) {
        QTabBar* bar = pages->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Pump();
    }

    TFormOrbiton* form = nullptr;
};

TEST_F(MainWindow, FormCreateMakesTheListsAndStartsTheSocketLibrary) {
    ASSERT_NE(TFormOrbitonTest::MacroList(form), nullptr);
    ASSERT_NE(TFormOrbitonTest::LitPanels(form), nullptr);
    EXPECT_FALSE(TFormOrbitonTest::LitPanels(form)->OwnsItems) << "the panels belong to the window";
    EXPECT_EQ(TFormOrbitonTest::ClientData(form).ServerName, "Orbiton 5.6 (Serwer)   KORMIL 2011");
    EXPECT_TRUE(IsWinsockReady());
    EXPECT_TRUE(form->CheckBoxServer->Enabled());
    EXPECT_TRUE(form->ComboBoxLocalAddress->Enabled());
    EXPECT_EQ(form->Memo->Lines()->Count(), 0);

    form->Free();
    form = nullptr;
    EXPECT_FALSE(IsWinsockReady()) << "FormDestroy releases what FormCreate started";
}

TEST(MainWindowStart, ASocketLibraryThatWillNotStartDisablesTheServerControls) {
    EnsureApplication();
    SetWSAStartupFailure(WSASYSNOTREADY);
    auto* form = new TFormOrbiton(Application);
    form->AfterConstruction();
    SetWSAStartupFailure(0);
    EXPECT_FALSE(form->CheckBoxServer->Enabled());
    EXPECT_FALSE(form->ComboBoxLocalAddress->Enabled());
    ASSERT_EQ(form->Memo->Lines()->Count(), 1) << "no empty line before it";
    EXPECT_EQ(form->Memo->Lines()->Get(0), NetworkFailure);
    EXPECT_TRUE(form->CheckBoxConnect->Enabled()) << "the serial link still works";
    form->Free();
    EXPECT_FALSE(IsWinsockReady());
}

TEST(MainWindowStart, TheFirstTickShowsTheWindowOnce) {
    EnsureApplication();
    auto* form = new TFormOrbiton(Application);
    form->AfterConstruction();
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(form->TimerLoadSettings->Enabled());
    EXPECT_TRUE(ProcessUntil([&] { return form->Visible(); }))
        << "the 1 ms timer fires as soon as the loop turns";
    EXPECT_FALSE(form->TimerLoadSettings->Enabled());
    EXPECT_EQ(form->ClientWidth(), 344);
    EXPECT_EQ(form->ClientHeight(), 434);
    form->Free();
}

TEST_F(MainWindow, OnlyTheActivePageOfEachPageControlIsOnView) {
    form->Show();
    Pump();
    for (TPageControl* pages : {form->PageControlTop, form->PageControlBottom, form->PageControlPortSettings})
        for (int i = 0; i < pages->PageCount(); ++i)
            EXPECT_EQ(pages->Pages(i)->Widget()->isVisibleTo(pages->Widget()),
                      pages->Pages(i) == pages->ActivePage())
                << pages->Pages(i)->Name();
}

TEST_F(MainWindow, TopPagesSetTheHeightTheLowerPagesAndTheFadeTimer) {
    form->Show();
    Pump();
    const struct {
        int Page;
        int Height;
        bool Bottom;
        bool Fading;
    } steps[] = {
        {2, 318, false, false}, {0, 434, true, false}, {1, 363, true, true},
        {2, 318, false, false}, {1, 363, true, true},  {0, 434, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Page);
        ClickTab(form->PageControlTop, step.Page);
        EXPECT_EQ(form->PageControlTop->ActivePageIndex(), step.Page);
        EXPECT_EQ(form->ClientHeight(), step.Height);
        EXPECT_EQ(form->ClientWidth(), 344);
        EXPECT_EQ(form->PageControlBottom->Visible(), step.Bottom);
        EXPECT_EQ(form->TimerAnalyzerButtonsDisabler->Enabled(), step.Fading);
        if (step.Bottom) {
            EXPECT_EQ(form->PageControlTop->Height(), step.Height - 116);
        } else {
            EXPECT_EQ(form->PageControlTop->Height(), 318);
        }
    }
    // Selecting from code runs no handler; the settings loader calls it itself.
    form->PageControlTop->SetActivePageIndex(2);
    EXPECT_EQ(form->ClientHeight(), 434);
    form->PageControlTopChange(form->PageControlTop);
    EXPECT_EQ(form->ClientHeight(), 318);
}

TEST_F(MainWindow, TheMessagesPageChosenByHandScrollsTheLogToItsEnd) {
    form->Show();
    for (int i = 0; i < 300; ++i)
        form->Memo->Lines()->Add("Linia " + IntToStr(i));
    form->Memo->SetSelStart(0);
    QScrollBar* bar = form->Memo->Editor()->verticalScrollBar();

    // By code: nothing moves (the next cleaner tick does it).
    form->PageControlBottom->SetActivePage(form->TabSheetMessages);
    Pump();
    bar->setValue(0);
    EXPECT_EQ(form->Memo->SelStart(), 0);

    ClickTab(form->PageControlBottom, 1);
    ClickTab(form->PageControlBottom, 0);
    EXPECT_EQ(form->Memo->SelStart(), static_cast<int>(form->Memo->Text().size()));
    // The caret at the end of the last line is in view.
    QPlainTextEdit* editor = form->Memo->Editor();
    EXPECT_GT(bar->value(), 0);
    EXPECT_GE(editor->cursorRect().top(), 0);
    EXPECT_LE(editor->cursorRect().bottom(), editor->viewport()->height());
}

TEST_F(MainWindow, TheCleanerKeepsAThousandLinesAndDropsTheOldestHalfBeyond) {
    form->Show();
    form->PageControlBottom->SetActivePage(form->TabSheetMessages);
    struct Case {
        int Lines;
        int Kept;
        const char* First;
    } cases[] = {{10, 10, "0"}, {1000, 1000, "0"}, {1001, 501, "500"}, {1600, 1000, "600"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        TStringList lines;
        for (int i = 0; i < c.Lines; ++i)
            lines.Add(IntToStr(i));
        form->Memo->Lines()->Assign(&lines);
        form->Memo->Editor()->verticalScrollBar()->setValue(0);
        form->TimerMemoCleanerTimer(form->TimerMemoCleaner);
        Pump();
        ASSERT_EQ(form->Memo->Lines()->Count(), c.Kept);
        EXPECT_EQ(form->Memo->Lines()->Get(0), c.First);
        EXPECT_EQ(form->Memo->Lines()->Get(c.Kept - 1), IntToStr(c.Lines - 1));
        // The last line is in view at every tick, trimmed or not.
        QScrollBar* bar = form->Memo->Editor()->verticalScrollBar();
        if (c.Lines > 10) {
            EXPECT_EQ(bar->value(), bar->maximum());
        }
    }
}

// Presses the button of the message box that the close question opens.
void AnswerQuestion(QMessageBox::StandardButton answer, std::string* text, std::string* caption,
                    bool* defaultIsNo) {
    WhenModalShown([=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        *text = box->text().toStdString();
        *caption = box->windowTitle().toStdString();
        *defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        QAbstractButton* button = box->button(answer);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

TEST_F(MainWindow, TheCloseQuestionIsAskedOnlyWhileTheServerRuns) {
    form->Show();
    Pump();
    EXPECT_TRUE(form->CloseQuery()) << "server off: no question";

    StartServer();
    const struct {
        QMessageBox::StandardButton Answer;
        bool CanClose;
    } answers[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto& a : answers) {
        std::string text, caption;
        bool defaultIsNo = false;
        AnswerQuestion(a.Answer, &text, &caption, &defaultIsNo);
        EXPECT_EQ(form->CloseQuery(), a.CanClose);
        EXPECT_EQ(text, "Uruchomiono serwer HTTP\n\nCzy potwierdzasz zamknięcie aplikacji?");
        EXPECT_EQ(caption, "Orbiton");
        EXPECT_TRUE(defaultIsNo);
        EXPECT_TRUE(form->Visible());
        EXPECT_TRUE(form->CheckBoxServer->Checked()) << "the answer changes nothing";
    }
}

TEST_F(MainWindow, TheEndOfTheSessionAsksNothingAndEndsTheLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartServer();
    // In a child process: the application object stays terminated afterwards.
    EXPECT_EXIT(
        {
            TMessage message;
            message.Msg = WM_QUERYENDSESSION;
            form->Dispatch(message);
            std::_Exit(message.Result == 1 && Application->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The desktop's locale (here Polish, with a decimal comma) must not turn the version in the
// window title and the server name into "5,6".
TEST(MainWindowStart, TheVersionKeepsItsFullStopInALocaleWithADecimalComma) {
    // The child of the death test runs this body again: it takes the parent's locale folder.
    const char* const BuiltLocales = "ORBITON_TEST_LOCALES";
    std::unique_ptr<TTempDir> locales;
    std::string folder = std::getenv(BuiltLocales) ? std::getenv(BuiltLocales) : "";
    if (folder.empty()) {
        locales = std::make_unique<TTempDir>();
        folder = locales->Path();
        const std::string build = "localedef -i pl_PL -f UTF-8 '" + folder + "/pl_PL.utf8' >/dev/null 2>&1";
        // localedef may warn and fail while the locale is made all the same.
        if (std::system(build.c_str()) == -1 || !std::filesystem::exists(folder + "/pl_PL.utf8/LC_NUMERIC"))
            GTEST_SKIP() << "no Polish locale can be built here";
    }
    TScopedEnv built(BuiltLocales, folder);
    TScopedEnv path("LOCPATH", folder);
    TScopedEnv all("LC_ALL", "pl_PL.UTF-8");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, whose application object starts in that locale.
    EXPECT_EXIT(
        {
            EnsureApplication();
            const char* ctype = std::setlocale(LC_CTYPE, nullptr);
            if (ctype == nullptr || std::strstr(ctype, "pl_PL") == nullptr) {
                std::fprintf(stderr, "locale not taken: %s\n", ctype ? ctype : "(none)");
                std::_Exit(2);
            }
            auto* form = new TFormOrbiton(Application);
            form->AfterConstruction();
            const AnsiString title = form->Caption();
            const AnsiString about = form->LabelAboutTitle->Caption();
            const AnsiString server = TFormOrbitonTest::ClientData(form).ServerName;
            std::fprintf(stderr, "[%s] [%s] [%s]\n", title.c_str(), about.c_str(), server.c_str());
            std::_Exit(title == "Orbiton 5.6 (Serwer)   KORMIL 2011" && about == "Orbiton 5.6" &&
                               server == title
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifdef ORBITON_BINARY
// Whether the process has taken the signal over, by a handler or by blocking it for a
// signal descriptor (the SigCgt and SigBlk masks in /proc), waiting up to 30 s for it.
bool CatchesSignal(pid_t pid, int signal) {
    for (int i = 0; i < 1500; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)
                return true;
        int ended = 0;
        if (waitpid(pid, &ended, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The real program copied into a folder of its own, so that its settings file
// (the program's path with ".ini") lands there and not beside the built program.
class TProgramCopy {
public:
    TProgramCopy() : path_(dir_.File("orbiton")) {
        std::filesystem::copy_file(ORBITON_BINARY, path_);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    const TTempDir& Dir() const { return dir_; }
    std::string Ini() const { return dir_.File("orbiton.ini"); }

    // Started under the offscreen platform in its own folder, so that no index.html of the
    // test's folder becomes its page.
    pid_t Start() {
        TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.Path().c_str());
        char* argv[] = {path_.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, path_.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

private:
    TTempDir dir_;
    std::string path_;
};

// Sends the signal and waits up to 30 s for the end; false (and the program killed) when it
// is still running then.
bool EndWith(pid_t pid, int signal, int& status) {
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, signal);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done != 0)
        return true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A loopback port that nothing listens on just now.
int FreeLoopbackPort() {
    WSADATA data{};
    if (WSAStartup(0x0202, &data) != 0)
        return 0;
    int port = 0;
    {
        TIPSocket socket;
        TIPAddress address(0);
        if (StringToAddress(address, "127.0.0.1") && socket.Open() && socket.Bind(address) &&
            socket.GetLocalAddress(address))
            port = address.Port;
    }
    WSACleanup();
    return port;
}

// The real program under the offscreen platform ends at once on the session's end.
TEST(OrbitonProgram, EndsPromptlyAndCleanlyOnTheEndOfTheSession) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TTempDir config;
        TScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
        TProgramCopy program;
        const pid_t pid = program.Start();
        ASSERT_NE(pid, 0);
        // Up once it catches the signal; then give its loop a moment to show the window.
        ASSERT_TRUE(CatchesSignal(pid, signal)) << "the program never took the signal over";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended by itself";
        ASSERT_TRUE(EndWith(pid, signal, status)) << "still running 30 s after the signal";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(ReadFile(program.Ini()).find("[Settings]\r\n"), std::string::npos)
            << "the orderly end saves the settings";
    }
}

// The server and the link that were on at the last end are on again at the start, and the
// end of the session records them as on.
TEST(OrbitonProgram, ServesAndDrivesFromItsSettingsAndSavesThemAtTheEnd) {
    TPtyPort pty(1); // its configuration folder pins the pseudo-terminal as COM1
    TProgramCopy program;
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::ofstream(program.Ini(), std::ios::binary)
        << "[Settings]\r\nPort=COM1\r\nPortSpeed=9600\r\nServerHTTPLocalAddress=127.0.0.1\r\n"
        << "ServerHTTPLocalPort=" << port << "\r\nServerHTTP=1\r\nSocketMode=0\r\nConnected=1\r\n";
    const pid_t pid = program.Start();
    ASSERT_NE(pid, 0);
    int status = 0;
    THttpAnswer page;
    for (int i = 0; i < 600 && !page.valid; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the program ended by itself";
        page = THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n\r\n"));
        if (!page.valid)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(page.status, "HTTP/1.1 200 OK");
    EXPECT_NE(page.body.find("Orbiton 5.6"), std::string::npos) << "the built-in page";

    // Go to preset 5 of camera 1, from the web to the camera.
    const THttpAnswer command =
        THttpAnswer::Parse(Exchange(port, "GET /control.js?cmd=0&id=1&preset=5&pm=0 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(command.body, "var qxCmd = 0;\r\n");
    EXPECT_EQ(Hex(pty.Receive(7, 10000)), Hex(PelcoD(1, 0x00, 0x07, 0x00, 0x05)));

    ASSERT_TRUE(EndWith(pid, SIGTERM, status)) << "still running 30 s after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string saved = ReadFile(program.Ini());
    EXPECT_NE(saved.find("\r\nServerHTTP=1\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nConnected=1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nServerHTTPLocalPort=" + std::to_string(port) + "\r\n"), std::string::npos);
}

// The status of a page request to the server on that port with these Basic credentials
// (none when empty), waiting up to 30 s for the server to answer at all.
std::string LoginStatus(int port, const std::string& credentials) {
    const std::string login =
        credentials.empty() ? ""
                            : "Authorization: Basic " +
                                  QByteArray::fromStdString(credentials).toBase64().toStdString() + "\r\n";
    for (int i = 0; i < 600; ++i) {
        const THttpAnswer answer = THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n" + login + "\r\n"));
        if (answer.valid)
            return answer.status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "no answer";
}

const char* const Accepted = "HTTP/1.1 200 OK";
const char* const Refused = "HTTP/1.1 401 Authorization Required";

// A copy of the program serving with the login user:tajne, a configuration folder where the
// key can be made, and one that is a plain file, where it cannot.
struct TServingRuns {
    explicit TServingRuns(const char* user) {
        WriteBytes(broken.File("plain"), "x");
        std::ofstream(program.Ini(), std::ios::binary)
            << "[Settings]\r\nServerHTTPLocalAddress=127.0.0.1\r\nServerHTTPLocalPort=" << port
            << "\r\nServerHTTP=1\r\nAuthenticate=1\r\nAuthenticateUser=" << user
            << "\r\nAuthenticatePass=tajne\r\n";
    }
    std::string NoKey() const { return broken.File("plain"); }
    // One run under that configuration folder, the checks made while it serves, ended as
    // the session's end ends it.
    void Run(const std::string& xdg, const std::function<void()>& checks) {
        TScopedEnv folder("XDG_CONFIG_HOME", xdg);
        const pid_t pid = program.Start();
        ASSERT_NE(pid, 0);
        checks();
        int status = 0;
        ASSERT_TRUE(EndWith(pid, SIGTERM, status)) << "still running 30 s after the signal";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }

    TTempDir config;
    TTempDir broken;
    TProgramCopy program;
    const int port = FreeLoopbackPort();
};

// A run whose end cannot seal the password (no key can be made) must not leave a file that
// lets anyone in at the next start: not the user name alone, nor the old password. Once the
// operator types the password again with a key at hand, the next start takes it.
TEST(OrbitonProgram, APasswordThatCouldNotBeSealedLetsNoLoginInUntilTheOperatorSetsItAgain) {
    TServingRuns runs("operator");
    ASSERT_NE(runs.port, 0);
    const int port = runs.port;

    runs.Run(runs.NoKey(), [&] { EXPECT_EQ(LoginStatus(port, "operator:tajne"), Accepted); });
    const std::string saved = ReadFile(runs.program.Ini());
    EXPECT_EQ(saved.find("tajne"), std::string::npos) << "never in clear";
    EXPECT_EQ(saved.find("\r\nAuthenticatePass=\r\n"), std::string::npos) << saved;

    runs.Run(runs.config.Path(), [&] {
        EXPECT_EQ(LoginStatus(port, "operator:"), Refused);
        EXPECT_EQ(LoginStatus(port, "operator:tajne"), Refused);
        EXPECT_EQ(LoginStatus(port, ""), Refused);
    });

    {
        SCOPED_TRACE("the operator types the password again");
        TScopedEnv folder("XDG_CONFIG_HOME", runs.config.Path());
        const std::string exeName = Application->ExeName();
        Application->SetExeNameForTesting(runs.program.Dir().File("orbiton"));
        EnsureApplication();
        auto* form = new TFormOrbiton(Application);
        form->AfterConstruction();
        LoadSettingsAsAtStart(form);
        // The credentials are locked while the server runs.
        QTabBar* tabs = form->PageControlBottom->Tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(form->TabSheetServer->PageIndex()).center());
        Click(form->CheckBoxServer);
        Pump();
        EXPECT_FALSE(form->CheckBoxServer->Checked());
        ASSERT_TRUE(form->EditAuthPass->Enabled());
        QWidget* field = form->EditAuthPass->Widget();
        QTest::keyClick(field, Qt::Key_End);
        for (std::size_t i = form->EditAuthPass->Text().size(); i > 0; --i)
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, "tajne");
        EXPECT_EQ(form->EditAuthPass->Text(), "tajne");
        Click(form->CheckBoxServer);
        Pump();
        EXPECT_TRUE(form->CheckBoxServer->Checked());
        form->Free();
        Application->SetExeNameForTesting(exeName);
    }

    runs.Run(runs.config.Path(), [&] {
        EXPECT_EQ(LoginStatus(port, "operator:tajne"), Accepted);
        EXPECT_EQ(LoginStatus(port, "operator:"), Refused);
    });
}

// A run that leaves the password alone writes the sealed value back as the last run wrote
// it, whether its configuration folder has no key to be had or none yet where one can be
// made, so the next run with the key takes the operator's password again.
TEST(OrbitonProgram, ASealedPasswordOutlivesARunWithoutItsKey) {
    TServingRuns runs("op");
    ASSERT_NE(runs.port, 0);
    const int port = runs.port;
    const std::string ini = runs.program.Ini();

    runs.Run(runs.config.Path(), [&] { EXPECT_EQ(LoginStatus(port, "op:tajne"), Accepted); });
    const std::string sealed = ReadFile(ini);
    ASSERT_EQ(sealed.find("tajne"), std::string::npos) << "sealed at the end";

    TTempDir another;
    const struct {
        const char* What;
        std::string Config;
    } middles[] = {{"no key can be had", runs.NoKey()}, {"another key can be made", another.Path()}};
    for (const auto& middle : middles) {
        SCOPED_TRACE(middle.What);
        runs.Run(middle.Config, [&] { EXPECT_EQ(LoginStatus(port, "op:"), Refused); });
        EXPECT_EQ(ReadFile(ini), sealed) << "the file as the run with the key wrote it";

        runs.Run(runs.config.Path(), [&] {
            EXPECT_EQ(LoginStatus(port, "op:tajne"), Accepted);
            EXPECT_EQ(LoginStatus(port, "op:"), Refused);
        });
        EXPECT_EQ(ReadFile(ini), sealed) << "left alone, written back as it was";
    }
}

// An index.html in the start folder that is no regular file is passed over: the start never
// waits on it, the built-in page is served and the end of the session ends the program. A
// link to a regular file is read as the page.
TEST(OrbitonProgram, APageFileThatIsNoRegularFileIsPassedOver) {
    struct Case {
        const char* What;
        std::function<void(const std::string& page)> Make;
        const char* Served;
    } cases[] = {
        {"a FIFO", [](const std::string& page) { ASSERT_EQ(mkfifo(page.c_str(), 0600), 0); }, "Orbiton 5.6"},
        {"a link to /dev/zero",
         [](const std::string& page) { std::filesystem::create_symlink("/dev/zero", page); }, "Orbiton 5.6"},
        {"a link to a regular file",
         [](const std::string& page) {
             WriteBytes(page + ".real", "<p>ORBITON_SERVER własna</p>\r\n");
             std::filesystem::create_symlink(page + ".real", page);
         },
         "<p>Orbiton 5.6 (Serwer)   KORMIL 2011 własna</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir config;
        TScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
        TProgramCopy program;
        const int port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        std::ofstream(program.Ini(), std::ios::binary)
            << "[Settings]\r\nServerHTTPLocalAddress=127.0.0.1\r\nServerHTTPLocalPort=" << port
            << "\r\nServerHTTP=1\r\n";
        ASSERT_NO_FATAL_FAILURE(c.Make(program.Dir().File("index.html")));
        const pid_t pid = program.Start();
        ASSERT_NE(pid, 0);
        EXPECT_EQ(LoginStatus(port, ""), "HTTP/1.1 200 OK") << "the start waits on the page file";
        const THttpAnswer served = THttpAnswer::Parse(Exchange(port, "GET / HTTP/1.1\r\n\r\n"));
        EXPECT_NE(served.body.find(c.Served), std::string::npos) << served.body.substr(0, 200);
        int status = 0;
        ASSERT_TRUE(EndWith(pid, SIGTERM, status)) << "still running 30 s after the signal";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }
}
#endif

} // namespace
