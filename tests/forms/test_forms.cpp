// Forms and the application object: modal dialogs answered by their buttons and keys, the
// message box, exceptions from handlers, the message loop and the end of the session.
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The dialog shape of the program: a field, OK as default and Cancel as cancel button.
class TDialog : public TForm {
public:
    explicit TDialog(TComponent* owner) : TForm(owner) {
        SetBorderStyle(bsToolWindow);
        SetBorderIcons(TBorderIcons{});
        SetClientWidth(304);
        SetClientHeight(189);
        SetPosition(poMainFormCenter);
        Edit = new TEdit(this);
        Edit->SetName("EditName");
        Edit->SetParent(this);
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetBounds(140, 150, 75, 25);
        Ok->SetCaption("OK");
        Ok->SetDefault(true);
        Ok->SetModalResult(mrOk);
        Cancel = new TButton(this);
        Cancel->SetParent(this);
        Cancel->SetBounds(220, 150, 75, 25);
        Cancel->SetCaption("Anuluj");
        Cancel->SetCancel(true);
        Cancel->SetModalResult(mrCancel);
        Plain = new TButton(this);
        Plain->SetParent(this);
        Plain->SetBounds(10, 150, 75, 25);
    }
    TEdit* Edit;
    TButton* Ok;
    TButton* Cancel;
    TButton* Plain;
};

class TLoggingForm : public TForm {
public:
    TLoggingForm(TComponent* owner) : TForm(owner) {}
    ~TLoggingForm() override { Log().push_back(Name() + " destructor"); }
    void Dispatch(TMessage& message) override {
        if (message.Msg == WM_QUERYENDSESSION) {
            Log().push_back(Name() + " end session");
            message.Result = 1;
        }
    }
    static std::vector<std::string>& Log() {
        static std::vector<std::string> log;
        return log;
    }
};

} // namespace

TEST(ModalForms, AnsweredByButtonsAndKeys) {
    auto* dialog = new TDialog(nullptr);
    struct Case {
        const char* what;
        std::function<void(TDialog*)> answer;
        TModalResult expected;
    };
    const Case cases[] = {
        {"OK clicked", [](TDialog* d) { QTest::mouseClick(d->Ok->Widget(), Qt::LeftButton); }, mrOk},
        {"Cancel clicked", [](TDialog* d) { QTest::mouseClick(d->Cancel->Widget(), Qt::LeftButton); },
         mrCancel},
        {"Enter in the field", [](TDialog* d) { QTest::keyClick(d->Edit->Widget(), Qt::Key_Return); }, mrOk},
        {"Escape in the field", [](TDialog* d) { QTest::keyClick(d->Edit->Widget(), Qt::Key_Escape); },
         mrCancel},
        {"Enter on Cancel", [](TDialog* d) { QTest::keyClick(d->Cancel->Widget(), Qt::Key_Return); },
         mrCancel},
        {"closed by the window", [](TDialog* d) { d->Widget()->close(); }, mrCancel},
        {"Close from code", [](TDialog* d) { d->Close(); }, mrCancel},
    };
    for (const Case& c : cases) {
        dialog->Edit->SetText("x");
        WhenModalShown([&](QWidget* modal) {
            EXPECT_EQ(modal, dialog->Widget());
            c.answer(dialog);
        });
        EXPECT_EQ(dialog->ShowModal(), c.expected) << c.what;
        EXPECT_FALSE(dialog->Widget()->isVisible()) << c.what;
        EXPECT_EQ(dialog->Edit->Text(), "x") << c.what; // Enter and Escape type nothing
    }

    // A button without a modal result leaves the dialog open; OnCloseQuery may refuse.
    int asked = 0;
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    WhenModalShown([&](QWidget*) {
        QTest::mouseClick(dialog->Plain->Widget(), Qt::LeftButton);
        QTest::mouseClick(dialog->Ok->Widget(), Qt::LeftButton); // refused once the loop asks
        QTimer::singleShot(100, [&] {
            EXPECT_TRUE(dialog->Widget()->isVisible());
            EXPECT_EQ(dialog->ModalResult(), mrNone);
            QTest::mouseClick(dialog->Cancel->Widget(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
    dialog->Free();
}

TEST(ModalForms, DisabledDefaultButtonIgnoresEnter) {
    auto* dialog = new TDialog(nullptr);
    dialog->Ok->SetEnabled(false);
    WhenModalShown([&](QWidget*) {
        QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Return);
        EXPECT_EQ(dialog->ModalResult(), mrNone);
        QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    dialog->Free();
}

TEST(MessageBoxes, FoundAndAnsweredByTheirButtons) {
    struct Case {
        unsigned flags;
        int press;
        int expected;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::Yes, IDYES, QMessageBox::No, QMessageBox::NoIcon},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::No,
         QMessageBox::Question},
        {MB_YESNO, QMessageBox::No, IDNO, QMessageBox::Yes, QMessageBox::NoIcon},
        {MB_OK | MB_ICONSTOP, QMessageBox::Ok, IDOK, QMessageBox::Ok, QMessageBox::Critical},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL, QMessageBox::Ok, QMessageBox::Warning},
        // A default button beyond the box's buttons falls back to the first.
        {MB_YESNO | MB_DEFBUTTON3, QMessageBox::Yes, IDYES, QMessageBox::Yes, QMessageBox::NoIcon},
    };
    const AnsiString text = "Uruchomiono serwer HTTP\n\nCzy potwierdzasz zamknięcie aplikacji?";
    for (const Case& c : cases) {
        WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdString(), text);
            EXPECT_EQ(box->windowTitle().toStdString(), "Orbiton");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
            PressMessageBoxButton(modal, c.press);
        });
        EXPECT_EQ(Application->MessageBox(text, "Orbiton", c.flags), c.expected) << c.flags;
    }

    // Enter takes the default button; Escape the No of a yes/no box.
    WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
    WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDNO);
}

TEST(Exceptions, LeavingAHandlerIsShownAndTheLoopGoesOn) {
    Application->SetTitle("Orbiton");
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    timer->SetInterval(1);
    int ticks = 0;
    std::vector<std::string> shown;
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        if (ticks == 1)
            throw Exception("Błąd odczytu");
        if (ticks == 2)
            throw std::runtime_error("bad value.");
        if (ticks == 3)
            throw 42;
    };
    for (int i = 0; i < 3; ++i)
        WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shown.push_back(box->text().toStdString());
            EXPECT_EQ(box->windowTitle().toStdString(), "Orbiton");
            PressMessageBoxButton(modal, QMessageBox::Ok);
        });
    ASSERT_TRUE(ProcessUntil([&] { return ticks >= 5; }));
    timer->SetEnabled(false);
    EXPECT_EQ(shown, (std::vector<std::string>{"Błąd odczytu.", "bad value.", ""}));
}

TEST(Exceptions, OnExceptionTakesThemInsteadOfTheBox) {
    TForm* form = new TForm(nullptr);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->OnClick = [](TObject*) { throw Exception("nie"); };
    std::vector<std::string> seen;
    Application->OnException = [&](TObject*, Exception* e) { seen.push_back(e->Message); };
    form->Show();
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    QTest::keyClick(button->Widget(), Qt::Key_Space);
    // A close question that fails keeps the window open.
    form->OnCloseQuery = [](TObject*, bool&) { throw Exception("zapis"); };
    form->Close();
    EXPECT_TRUE(form->Widget()->isVisible());
    Application->OnException = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"nie", "nie", "zapis"}));
    form->Free();
}

// Each test starts a new run of the application and leaves it ready for the next.
class ApplicationLoop : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->Initialize(); }
};

TEST_F(ApplicationLoop, CreatesRunsAndDestroysFormsInOrder) {
    auto& log = TLoggingForm::Log();
    log.clear();
    TLoggingForm* main = nullptr;
    TLoggingForm* second = nullptr;
    Application->SetShowMainForm(false);
    Application->CreateForm(main);
    main->SetName("main");
    Application->CreateForm(second);
    second->SetName("second");
    EXPECT_EQ(Application->MainForm(), main);
    main->OnDestroy = [&](TObject*) {
        EXPECT_FALSE(main->Widget()->isVisible());
        log.push_back("main OnDestroy");
    };
    second->OnDestroy = [&](TObject*) { log.push_back("second OnDestroy"); };
    main->OnCloseQuery = [&](TObject*, bool& canClose) {
        log.push_back("main close query");
        canClose = true;
    };
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(main->Widget()->isVisible()); // ShowMainForm false
        main->Show();
        main->Close();
    });
    Application->Run();
    EXPECT_EQ(log, (std::vector<std::string>{"main close query", "second OnDestroy", "second destructor",
                                             "main OnDestroy", "main destructor"}));
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    Application->SetShowMainForm(true);
}

TEST_F(ApplicationLoop, OnCreateRunsAfterTheWholeConstructor) {
    struct TCreated : public TForm {
        explicit TCreated(TComponent* owner) : TForm(owner) {
            OnCreate = [this](TObject*) { seenMember = member; };
            member = 7;
        }
        int member = 0;
        int seenMember = -1;
    };
    TCreated* form = nullptr;
    Application->CreateForm(form);
    EXPECT_EQ(form->seenMember, 7);
    form->Free();
}

TEST_F(ApplicationLoop, SigtermEndsTheLoopInOrderWithoutAClosingQuestion) {
    auto& log = TLoggingForm::Log();
    log.clear();
    TLoggingForm* main = nullptr;
    Application->CreateForm(main);
    main->SetName("main");
    main->OnCloseQuery = [&](TObject*, bool& canClose) {
        log.push_back("main close query");
        canClose = false;
    };
    main->OnDestroy = [&](TObject*) { log.push_back("main OnDestroy"); };
    // A message box open at the time ends as well.
    QTimer::singleShot(0, [] {
        QTimer::singleShot(50, [] { kill(getpid(), SIGTERM); });
        EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDNO);
    });
    Application->Run();
    EXPECT_EQ(log, (std::vector<std::string>{"main end session", "main OnDestroy", "main destructor"}));
    EXPECT_TRUE(Application->Terminated());
}

TEST(ApplicationLoopDeathTest, SighupEndsTheProgramWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application->Initialize();
            TLoggingForm* main = nullptr;
            Application->CreateForm(main);
            bool destroyed = false;
            main->OnDestroy = [&](TObject*) { destroyed = true; };
            QTimer::singleShot(20, [] { kill(getpid(), SIGHUP); });
            Application->Run();
            std::exit(destroyed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
