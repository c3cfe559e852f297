// The main window's shell: start-up, the first tick, the log's housekeeping, the page
// changes, the close question, the end of the session and the socket library's start.
#include "OrbitonTestAccess.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WinSock.h"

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
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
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
    } cases[] = {{10, 10, "0"}, {1000, 1000, "0"}, {1001, 501, "500"}, {1600, 1100, "500"}};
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

// The real program under the offscreen platform ends at once on the session's end.
TEST(OrbitonProgram, EndsPromptlyAndCleanlyOnTheEndOfTheSession) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TTempDir config;
        TScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
        TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
        char* argv[] = {const_cast<char*>(ORBITON_BINARY), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, ORBITON_BINARY, nullptr, nullptr, argv, environ), 0);
        // Up once it catches the signal; then give its loop a moment to show the window.
        ASSERT_TRUE(CatchesSignal(pid, signal)) << "the program never took the signal over";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended by itself";
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, signal);
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running 30 s after the signal";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
#endif

} // namespace
