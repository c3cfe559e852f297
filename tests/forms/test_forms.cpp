// Forms and the application object: modal dialogs answered by their buttons and keys, the
// message box, exceptions from handlers, the message loop and the end of the session.
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The dialog shape of the program: a field, OK as default and Cancel as cancel button.
class TDialog : public TForm {
public:
    // Controls are created with the dialog as owner and given the same dialog as parent in a
    // separate call: the tests free just the dialog and never the controls one by one.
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
        // Default is what turns Enter in the edit field into a press of this button, and the modal
        // result then ends ShowModal with mrOk.
        Ok->SetDefault(true);
        Ok->SetModalResult(mrOk);
        Cancel = new TButton(this);
        Cancel->SetParent(this);
        Cancel->SetBounds(220, 150, 75, 25);
        Cancel->SetCaption("Anuluj");
        // The cancel mark does the same for Escape, so the key yields mrCancel even while the
        // focus is in the field.
        Cancel->SetCancel(true);
        Cancel->SetModalResult(mrCancel);
        // Plain has no modal result, so a click on it must leave ShowModal running.
        Plain = new TButton(this);
        Plain->SetParent(this);
        Plain->SetBounds(10, 150, 75, 25);
    }
    TEdit* Edit;
    TButton* Ok;
    TButton* Cancel;
    TButton* Plain;
};

// Writes its end-of-session message and its destruction into a log shared by all instances, so a
// test can check the order of events across several forms in one list.
class TLoggingForm : public TForm {
public:
    TLoggingForm(TComponent* owner) : TForm(owner) {}
    // The form's name is part of the entry, so a test has to call SetName after CreateForm to tell
    // the forms apart.
    ~TLoggingForm() override { Log().push_back(Name() + " destructor"); }
    void Dispatch(TMessage& message) override {
        if (message.Msg == WM_QUERYENDSESSION) {
            Log().push_back(Name() + " end session");
            // A nonzero result agrees to the end of the session, as in the Windows convention for
            // this message.
            message.Result = 1;
        }
    }
    // The function-local static lives until the program exits, so entries survive the forms that
    // wrote them and also carry over between tests; a test that reads the log clears it first.
    static std::vector<std::string>& Log() {
        static std::vector<std::string> log;
        return log;
    }
};

} // namespace

// One dialog object serves every case, so this also checks that ShowModal can run again and does
// not start from the result of the previous run.
TEST(ModalForms, AnsweredByButtonsAndKeys) {
    auto* dialog = new TDialog(nullptr);
    struct Case {
        const char* what;
        std::function<void(TDialog*)> answer;
        TModalResult expected;
    };
    // The last two cases press no button at all: closing the window and calling Close both have to
    // come out as mrCancel.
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
        // The answer is arranged before ShowModal is called, because ShowModal returns only when
        // the dialog has ended; the action runs from inside its loop.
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
    // The first question gives 1 > 1, false, and refuses; the second gives 2 > 1, true, and lets
    // the dialog close.
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    WhenModalShown([&](QWidget*) {
        QTest::mouseClick(dialog->Plain->Widget(), Qt::LeftButton);
        QTest::mouseClick(dialog->Ok->Widget(), Qt::LeftButton); // refused once the loop asks
        // The check waits 100 ms so that control returns to the modal loop, which is where the
        // question is asked. After the refusal the result must be back at mrNone, or the loop
        // would end with the refused mrOk.
        QTimer::singleShot(100, [&] {
            EXPECT_TRUE(dialog->Widget()->isVisible());
            EXPECT_EQ(dialog->ModalResult(), mrNone);
            QTest::mouseClick(dialog->Cancel->Widget(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // One question for OK and one for Cancel; the click on Plain must not ask.
    EXPECT_EQ(asked, 2);
    dialog->Free();
}

TEST(ModalForms, DisabledDefaultButtonIgnoresEnter) {
    auto* dialog = new TDialog(nullptr);
    dialog->Ok->SetEnabled(false);
    WhenModalShown([&](QWidget*) {
        QTest::keyClick(dialog->Edit->Widget(), Qt::Key_Return);
        // The result is read straight after the key, while the dialog is still open; Escape is
        // then needed to end it, since Enter did nothing.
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
    // The flags choose three things independently: the set of buttons, the default button and the
    // icon. MB_YESNO alone makes Yes the default, and adding MB_DEFBUTTON2 moves it to No.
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
    // The text has a blank line and Polish letters, so the comparison below also covers line
    // breaks and UTF-8 on their way into the box.
    const AnsiString text = "Uruchomiono serwer HTTP\n\nCzy potwierdzasz zamknięcie aplikacji?";
    for (const Case& c : cases) {
        WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // An ASSERT inside a lambda returns from the lambda alone; the test body carries on
            // after it.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdString(), text);
            EXPECT_EQ(box->windowTitle().toStdString(), "Orbiton");
            EXPECT_EQ(box->icon(), c.icon);
            // defaultButton returns a QPushButton and button a QAbstractButton; the cast gives
            // both sides one pointer type to compare.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
            PressMessageBoxButton(modal, c.press);
        });
        EXPECT_EQ(Application->MessageBox(text, "Orbiton", c.flags), c.expected) << c.flags;
    }

    // Enter takes the default button; Escape the No of a yes/no box.
    WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    // The second button is the default here, so IDNO shows that Enter followed the flag and did
    // not simply take the first button.
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
    WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Yes is the default in this box, so IDNO can come only from the Escape rule and not from the
    // default button.
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDNO);
}

// The form behind the box logs keys, mouse presses, the wheel and its buttons' clicks. The log
// must stay empty through three boxes and fill only when the form itself gets a key.
TEST(MessageBoxes, KeysWheelAndClicksInTheBoxAreTheBoxsOwn) {
    auto* form = new TDialog(nullptr);
    std::vector<std::string> log;
    // With key preview the form's handlers see the keys meant for its controls, so a key that
    // strays from the box would show up in the log.
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("key down " + IntToStr(key)); };
    form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("key up " + IntToStr(key)); };
    form->OnKeyPress = [&](TObject*, char&) { log.push_back("key press"); };
    form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("mouse down"); };
    form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { log.push_back("wheel"); };
    form->Ok->OnClick = [&](TObject*) { log.push_back("OK"); };
    form->Cancel->OnClick = [&](TObject*) { log.push_back("Cancel"); };
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    // The focus in the field leaves the form's default and cancel buttons open to Enter and
    // Escape, the two keys that are later sent to the box.
    form->Edit->SetFocus();

    // This only prepares the input for the next box; the MessageBox call has to follow it, since
    // that call runs the loop in which the input is played.
    auto answer = [&](const std::function<void(QMessageBox*)>& input) {
        // The box belongs to the active window: the form.
        form->BringToFront();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
        // input is captured by value because the lambda runs after answer has returned, when the
        // reference parameter may no longer refer to a living function object.
        WhenModalShown([input, form](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), form->Widget());
            input(box);
            // A box that kept its keys from Qt is closed here, with the escape answer.
            QTimer::singleShot(200, box, [box] {
                // By now the box has usually been answered, and rejecting it again would be wrong.
                // With box as the timer's context object, the callback is dropped altogether if
                // the box has been destroyed.
                if (box->isVisible())
                    box->reject();
            });
        });
    };
    // A box may have no focus widget; the keys then go to the box itself.
    auto focusOf = [](QMessageBox* box) { return box->focusWidget() != nullptr ? box->focusWidget() : box; };
    answer([&](QMessageBox* box) {
        QTest::keyClick(focusOf(box), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(focusOf(box), Qt::Key_A);
        const QList<QLabel*> labels = box->findChildren<QLabel*>();
        QWidget* target = labels.isEmpty() ? static_cast<QWidget*>(box) : labels.back();
        const QPointF pos(2, 2);
        // The event is built by hand and sent to a label inside the box; an angle delta of 120 is
        // one notch of the wheel in Qt.
        QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        // Ctrl+Home, a letter and the wheel must not answer the box; the Escape that follows does.
        EXPECT_TRUE(box->isVisible());
        QTest::keyClick(focusOf(box), Qt::Key_Escape);
    });
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDNO);
    // Enter takes the box's default button, not the form's.
    answer([&](QMessageBox* box) { QTest::keyClick(focusOf(box), Qt::Key_Return); });
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDYES);
    answer([&](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    // No is the default in this box, so IDYES can come only from the click on Yes.
    EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(log, std::vector<std::string>{});

    // The form's own keys are still the form's.
    QTest::keyClick(form->Edit->Widget(), Qt::Key_Home, Qt::ControlModifier);
    // 17 is the virtual key code of Ctrl and 36 that of Home. Ctrl goes down first and comes up
    // last, and there is no key press entry because Home produces no character.
    EXPECT_EQ(log, (std::vector<std::string>{"key down 17", "key down 36", "key up 36", "key up 17"}));
    form->Free();
}

TEST(Exceptions, LeavingAHandlerIsShownAndTheLoopGoesOn) {
    Application->SetTitle("Orbiton");
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    timer->SetInterval(1);
    int ticks = 0;
    std::vector<std::string> shown;
    timer->OnTimer = [&](TObject*) {
        // The count goes up before anything is thrown, so each tick moves on to the next kind of
        // exception; counted afterwards, the first throw would repeat for ever.
        ++ticks;
        if (ticks == 1)
            throw Exception("Błąd odczytu");
        if (ticks == 2)
            throw std::runtime_error("bad value.");
        if (ticks == 3)
            throw 42;
    };
    // One answer is prepared for each of the three throwing ticks before the loop starts to run.
    for (int i = 0; i < 3; ++i)
        WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shown.push_back(box->text().toStdString());
            EXPECT_EQ(box->windowTitle().toStdString(), "Orbiton");
            PressMessageBoxButton(modal, QMessageBox::Ok);
        });
    // Five ticks means that the timer fired at least twice more after the third exception.
    ASSERT_TRUE(ProcessUntil([&] { return ticks >= 5; }));
    timer->SetEnabled(false);
    // A message without a closing full stop gets one, \"bad value.\" keeps the one it has, and the
    // thrown int, which carries no message, gives an empty text.
    EXPECT_EQ(shown, (std::vector<std::string>{"Błąd odczytu.", "bad value.", ""}));
}

TEST(Exceptions, OnExceptionTakesThemInsteadOfTheBox) {
    TForm* form = new TForm(nullptr);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->OnClick = [](TObject*) { throw Exception("nie"); };
    std::vector<std::string> seen;
    // The handler refers to the local vector while Application outlives this test, so it has to be
    // reset before the test ends.
    Application->OnException = [&](TObject*, Exception* e) { seen.push_back(e->Message); };
    form->Show();
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    // Space presses the focused button and so runs OnClick a second time, this time from the
    // keyboard.
    QTest::keyClick(button->Widget(), Qt::Key_Space);
    // A close question that fails keeps the window open: Close from code throws to the
    // caller, the close box shows it.
    form->OnCloseQuery = [](TObject*, bool&) { throw Exception("zapis"); };
    EXPECT_THROW(form->Close(), Exception);
    EXPECT_TRUE(form->Widget()->isVisible());
    form->Widget()->close();
    EXPECT_TRUE(form->Widget()->isVisible());
    Application->OnException = nullptr;
    // Two entries come from the click and the Space key, and one from closing the window. The
    // exception from Close in code is missing here because EXPECT_THROW caught it.
    EXPECT_EQ(seen, (std::vector<std::string>{"nie", "nie", "zapis"}));
    form->Free();
}

namespace {

// A shown form whose application object records the exceptions it is handed.
class HandlerExceptions : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        Application->OnException = [this](TObject*, Exception* e) { handled.push_back(e->Message); };
    }
    // The exception handler captures the fixture, so it is removed before the form and the fixture
    // go away.
    void TearDown() override {
        Application->OnException = nullptr;
        form->Free();
    }
    // The form owns the control it returns, so a test must not free the control itself; TearDown
    // frees the form.
    template <class T> T* Make() {
        auto* control = new T(form);
        control->SetParent(form);
        return control;
    }
    void ShowForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    }
    // Being static, it can be called from handlers with an empty capture list.
    static void Throw(const char* what) { throw Exception(what); }

    TForm* form = nullptr;
    std::vector<std::string> handled;
};

// The message of the exception that code throws; empty when it throws none.
std::string ThrownBy(const std::function<void()>& code) {
    // Only Exception and its descendants are caught; anything else goes on to the test framework.
    // An exception with an empty message cannot be told from none.
    try {
        code();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "";
}

} // namespace

TEST_F(HandlerExceptions, HandlersSetOffByCodeThrowToTheCaller) {
    auto* box = Make<TCheckBox>();
    auto* radio = Make<TRadioButton>();
    auto* edit = Make<TEdit>();
    auto* memo = Make<TMemo>();
    auto* bar = Make<TScrollBar>();
    auto* button = Make<TButton>();
    auto* combo = Make<TComboBox>();
    auto* paint = Make<TPaintBox>();
    auto* other = Make<TEdit>();
    box->OnClick = [](TObject*) { Throw("check box"); };
    radio->OnClick = [](TObject*) { Throw("radio button"); };
    edit->OnChange = [](TObject*) { Throw("edit"); };
    memo->OnChange = [](TObject*) { Throw("memo"); };
    bar->OnChange = [](TObject*) { Throw("scroll bar"); };
    button->OnClick = [](TObject*) { Throw("button"); };
    combo->Items()->Add("COM1");
    combo->OnDropDown = [](TObject*) { Throw("drop-down"); };
    ShowForm();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<bool()> done; // the setter's own work is done all the same
    };
    // The order matters, as each case starts from the state the previous one left. The memo holds
    // a, b, then a, b, c, then b, c, then nothing. The scroll bar stands at 50, is pushed down to
    // 20 by the new maximum, which counts as a change, and is then set to 3.
    const Case cases[] = {
        {"check box", [&] { box->SetChecked(true); }, [&] { return box->Checked(); }},
        {"check box", [&] { box->SetChecked(false); }, [&] { return !box->Checked(); }},
        {"radio button", [&] { radio->SetChecked(true); }, [&] { return radio->Checked(); }},
        {"edit", [&] { edit->SetText("16"); }, [&] { return edit->Text() == "16"; }},
        {"memo", [&] { memo->SetText("a\r\nb"); }, [&] { return memo->Lines()->Count() == 2; }},
        {"memo", [&] { memo->Lines()->Add("c"); }, [&] { return memo->Lines()->Get(2) == "c"; }},
        {"memo", [&] { memo->Lines()->Delete(0); }, [&] { return memo->Lines()->Get(0) == "b"; }},
        {"memo", [&] { memo->Clear(); }, [&] { return memo->Lines()->Count() == 0; }},
        {"scroll bar", [&] { bar->SetPosition(50); }, [&] { return bar->Position() == 50; }},
        {"scroll bar", [&] { bar->SetMax(20); }, [&] { return bar->Position() == 20; }},
        {"scroll bar", [&] { bar->SetParams(3, 0, 10); }, [&] { return bar->Position() == 3; }},
        {"button", [&] { button->Click(); }, [] { return true; }},
        {"drop-down", [&] { combo->SetDroppedDown(true); }, [&] { return combo->DroppedDown(); }},
        {"paint", [&] { paint->Repaint(); }, [] { return true; }},
        {"enter", [&] { other->SetFocus(); }, [&] { return other->Focused(); }},
    };
    // These two handlers are set after ShowForm, because showing the form paints the box and may
    // move the focus; an exception at that point would have no calling setter to reach.
    paint->OnPaint = [](TObject*) { Throw("paint"); };
    other->OnEnter = [](TObject*) { Throw("enter"); };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownBy(c.set), c.what);
        EXPECT_TRUE(c.done()) << c.what;
    }
    combo->SetDroppedDown(false);
    // Later repaints come from the loop and not from the test's own call, so a handler that still
    // threw would end up in handled.
    paint->OnPaint = nullptr;
    EXPECT_TRUE(handled.empty()); // so no message box either
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HandlerExceptions, AHandlerSeesWhatTheSetterItCallsThrows) {
    auto* box = Make<TCheckBox>();
    auto* button = Make<TButton>();
    box->OnClick = [](TObject*) { Throw("inner"); };
    std::string caught;
    button->OnClick = [&](TObject*) {
        // The first toggle is caught inside the handler and must not reach the application; the
        // second one leaves the handler, so handled gets exactly one entry for two throws.
        caught = ThrownBy([&] { box->SetChecked(!box->Checked()); });
        box->SetChecked(!box->Checked()); // not caught: the user's click ends in the application
    };
    ShowForm();
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    EXPECT_EQ(caught, "inner");
    EXPECT_EQ(handled, (std::vector<std::string>{"inner"}));

    // Set off from code, the outer handler's exception reaches the outer setter.
    auto* outer = Make<TCheckBox>();
    // The exception passes through two setters here: out of the inner SetChecked, through this
    // handler and out of the outer SetChecked. The size of handled stays at 1.
    outer->OnClick = [&](TObject*) { box->SetChecked(!box->Checked()); };
    EXPECT_EQ(ThrownBy([&] { outer->SetChecked(true); }), "inner");
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(HandlerExceptions, ALoopInsideAHandlerSetOffByCodeRunsTheUsersInput) {
    auto* box = Make<TCheckBox>();
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        Throw("tick");
    };
    box->OnClick = [&](TObject*) {
        QElapsedTimer clock;
        clock.start();
        // The time limit ends the loop if the timer never ticks, so the test fails on its checks
        // and does not hang.
        while (ticks == 0 && clock.elapsed() < 20000)
            Application->ProcessMessages();
        timer->SetEnabled(false);
    };
    // The tick is thrown inside a loop that the setter's handler runs, yet it belongs to the loop:
    // the application gets it, and SetChecked returns normally.
    EXPECT_EQ(ThrownBy([&] { box->SetChecked(true); }), "");
    EXPECT_EQ(handled, (std::vector<std::string>{"tick"}));

    // A modal dialog shown by such a handler as well.
    auto* dialog = new TForm(form);
    auto* ok = new TButton(dialog);
    ok->SetParent(dialog);
    ok->SetModalResult(mrOk);
    ok->OnClick = [](TObject*) { Throw("dialog"); };
    box->OnClick = [&](TObject*) {
        WhenModalShown([&](QWidget*) { QTest::mouseClick(ok->Widget(), Qt::LeftButton); });
        // The button's handler throws, but its modal result still counts and the dialog ends with
        // mrOk.
        EXPECT_EQ(dialog->ShowModal(), mrOk);
    };
    // The box was checked by the first part, so false is a real change and sets off the new
    // handler.
    EXPECT_EQ(ThrownBy([&] { box->SetChecked(false); }), "");
    EXPECT_EQ(handled, (std::vector<std::string>{"tick", "dialog"}));
}

TEST_F(HandlerExceptions, UserInputEndsInTheApplicationAndTheLoopGoesOn) {
    auto* button = Make<TButton>();
    button->SetBounds(0, 0, 75, 25);
    auto* edit = Make<TEdit>();
    edit->SetBounds(0, 30, 100, 21);
    auto* box = Make<TCheckBox>();
    box->SetBounds(0, 60, 97, 17);
    auto* paint = Make<TPaintBox>();
    paint->SetBounds(200, 0, 20, 20);
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 100, 300, 100);
    for (const char* caption : {"one", "two"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
    }
    auto* timer = new TTimer(form);
    timer->SetEnabled(false);
    timer->SetInterval(1);
    int paints = 0;
    button->OnClick = [](TObject*) { Throw("click"); };
    edit->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        // Only K throws, so the letters typed at the end of the test can still reach the field.
        if (key == 'K')
            Throw("key");
    };
    box->OnClick = [](TObject*) { Throw("check box"); };
    paint->OnPaint = [&](TObject*) {
        // The first paint belongs to showing the form and passes quietly; the count above 1 is
        // also what the paint case waits for.
        if (++paints > 1)
            Throw("paint");
    };
    pages->OnChange = [](TObject*) { Throw("tab"); };
    form->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool&) { Throw("wheel"); };
    timer->OnTimer = [&](TObject*) {
        // The timer stops before it throws, so there is a single exception, and Enabled turning
        // false tells the waiting case that the tick has come.
        timer->SetEnabled(false);
        Throw("timer");
    };
    ShowForm();
    auto wheel = [&] {
        QWidget* w = edit->Widget();
        const QPointF pos(5, 5);
        QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    };
    QTabBar* bar = pages->Tabs()->tabBar();
    struct Case {
        const char* what;
        std::function<void()> input;
    };
    // Each name is also the text its handler throws, so the one string identifies the case and is
    // the expected entry in handled. The tab case clicks index 1 because the first page is the
    // current one.
    const Case cases[] = {
        {"click", [&] { QTest::mouseClick(button->Widget(), Qt::LeftButton); }},
        {"key", [&] { QTest::keyClick(edit->Widget(), Qt::Key_K); }},
        {"check box", [&] { QTest::mouseClick(box->Widget(), Qt::LeftButton, {}, QPoint(6, 8)); }},
        {"wheel", wheel},
        {"tab", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); }},
        {"timer",
         [&] {
             timer->SetEnabled(true);
             ProcessUntil([&] { return !timer->Enabled(); });
         }},
        {"paint",
         [&] {
             paint->Invalidate();
             ProcessUntil([&] { return paints > 1; });
         }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an exception reported twice or left over from another input
        // makes the comparison fail.
        handled.clear();
        EXPECT_NO_THROW(c.input()) << c.what;
        EXPECT_EQ(handled, (std::vector<std::string>{c.what}));
    }
    // The loop goes on: the next key is typed, the next tick comes.
    QTest::keyClicks(edit->Widget(), "ab");
    // The text is just ab: the K whose handler threw earlier typed nothing. The check box, in
    // contrast, did change although its OnClick threw.
    EXPECT_EQ(edit->Text(), "ab");
    EXPECT_TRUE(box->Checked());
    timer->OnTimer = [&](TObject*) { timer->SetEnabled(false); };
    timer->SetEnabled(true);
    EXPECT_TRUE(ProcessUntil([&] { return !timer->Enabled(); }));
}

TEST_F(HandlerExceptions, AFailedQuestionKeepsAModalFormOpen) {
    auto* ok = Make<TButton>();
    ok->SetModalResult(mrOk);
    int asked = 0;
    // The first question throws and thereby counts as a refusal; the second leaves canClose as it
    // was passed in, and the form closes.
    form->OnCloseQuery = [&](TObject*, bool&) {
        if (++asked == 1)
            Throw("question");
    };
    WhenModalShown([&](QWidget*) {
        QTest::mouseClick(ok->Widget(), Qt::LeftButton);
        // The pause lets the modal loop ask its question and report the failure before the second
        // click is made.
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(form->Widget()->isVisible());
            QTest::mouseClick(ok->Widget(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(handled, (std::vector<std::string>{"question"}));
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
    // The first form made by CreateForm becomes the main form, so the order of these two calls
    // matters.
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
    // Queued before Run, this fires once the loop is running; closing the main form is what makes
    // Run return.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(main->Widget()->isVisible()); // ShowMainForm false
        main->Show();
        main->Close();
    });
    Application->Run();
    // Forms go in the reverse order of their creation, and for each one OnDestroy runs before its
    // destructor. Both pointers are dangling from here on, so only Application is asked below.
    EXPECT_EQ(log, (std::vector<std::string>{"main close query", "second OnDestroy", "second destructor",
                                             "main OnDestroy", "main destructor"}));
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    // Application is shared by the tests, so the setting is put back.
    Application->SetShowMainForm(true);
}

TEST_F(ApplicationLoop, OnCreateRunsAfterTheWholeConstructor) {
    struct TCreated : public TForm {
        explicit TCreated(TComponent* owner) : TForm(owner) {
            // The handler is assigned before member gets its value. A result of 7 shows that it
            // ran after the constructor had ended; 0 would mean too early, and -1 not at all.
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
    // This handler would refuse to close, so the loop can end only if the signal bypasses it; a
    // call would also leave an entry in the log.
    main->OnCloseQuery = [&](TObject*, bool& canClose) {
        log.push_back("main close query");
        canClose = false;
    };
    main->OnDestroy = [&](TObject*) { log.push_back("main OnDestroy"); };
    // A message box open at the time ends as well.
    QTimer::singleShot(0, [] {
        // The signal is queued before the box opens and arrives while the box runs its own loop,
        // nested inside that of Run.
        QTimer::singleShot(50, [] { kill(getpid(), SIGTERM); });
        // Ended from outside, the yes/no box gives the same answer as Escape.
        EXPECT_EQ(Application->MessageBox("?", "", MB_YESNO), IDNO);
    });
    Application->Run();
    EXPECT_EQ(log, (std::vector<std::string>{"main end session", "main OnDestroy", "main destructor"}));
    EXPECT_TRUE(Application->Terminated());
}

TEST(ApplicationLoopDeathTest, SighupEndsTheProgramWithCodeZero) {
    // The threadsafe style runs the test binary again for the child process, which then starts
    // fresh and does not continue from a fork of a process with Qt already in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is 0 if OnDestroy ran before Run returned. A SIGHUP left to its default action
    // would end the child by signal, which ExitedWithCode does not accept.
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
