// Controls driven offscreen as a user drives them: ownership and names, the event rules,
// the lists of memos and combo boxes, place and alignment, keys, mouse and painting.
#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A shown form to put controls on; freed with everything it owns.
class FormFixture : public ::testing::Test {
protected:
    // The single border pins the window to its client size, so tests may assert exact pixel places
    // inside 300 by 200. A test that needs another size sets it again through the same setters.
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBorderStyle(bsSingle);
        form->SetClientWidth(300);
        form->SetClientHeight(200);
    }
    // Runs also after an ASSERT has left the test body early, so the form and the controls it owns
    // go away in either case.
    void TearDown() override { form->Free(); }

    // The owner is the form whatever the parent is, so a control nested in a panel, or later taken
    // from its parent, is still freed by TearDown. Tests therefore keep plain pointers and delete
    // nothing unless deletion is what they check.
    template <class T> T* Make(TWinControl* parent = nullptr, const char* name = "") {
        auto* control = new T(form);
        control->SetName(name);
        control->SetParent(parent != nullptr ? parent : form);
        return control;
    }

    // Screen grabs and events sent through the window need an exposed window, hence the wait. The
    // ASSERT returns from this helper only: after a time-out the failure is recorded and the
    // calling test goes on.
    void ShowForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    }

    // What the window shows now at a point of the control (not a fresh painting of it).
    QColor OnScreenAt(TControl* control, int x, int y) {
        // The grab takes its offset within the window, so the control's point is first mapped up
        // through its parents. A single pixel is read from the screen, which is why a missing
        // repaint shows here and would not show in a grab of the widget.
        QWidget* window = form->Widget();
        const QPoint at = control->Widget()->mapTo(window, QPoint(x, y));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    // Runs the loop until the window shows the colour there (to 8 bits a channel); false on
    // time-out.
    bool ShowsAt(TControl* control, int x, int y, const QColor& color) {
        // Painting may come some turns of the loop after the change, so the colour is polled for
        // up to 5000 ms. Comparing rgb() values avoids QColor's own equality, which also looks at
        // how the colour was specified and at 16-bit channels.
        return ProcessUntil([&] { return OnScreenAt(control, x, y).rgb() == color.rgb(); }, 5000);
    }

    TForm* form = nullptr;
};

// A system colour such as clBtnFace has no usable channel bytes until ColorToRGB resolves it, so
// that step must come before the split into red, green and blue.
QColor ToQColorForTest(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Writes its id to the log as it is destroyed, which makes the order of destruction visible. The
// log is held by reference and must outlive the probe's owner.
class TProbe : public TComponent {
public:
    TProbe(TComponent* owner, std::vector<std::string>& log, const char* id)
        : TComponent(owner), log_(log), id_(id) {}
    ~TProbe() override { log_.push_back(id_); }

private:
    std::vector<std::string>& log_;
    std::string id_;
};

} // namespace

// ---- components

TEST(Components, FindComponentIgnoresLetterCase) {
    TComponent owner(nullptr);
    auto* button = new TComponent(&owner);
    button->SetName("ButtonOk");
    auto* edit = new TComponent(&owner);
    edit->SetName("Edit1");

    // A match needs the whole name: "Edit" is only the start of "Edit1", and the space at the end
    // of "Edit1 " counts as a character. Only letter case is ignored.
    struct Case {
        const char* name;
        TComponent* expected;
    };
    const Case cases[] = {{"ButtonOk", button}, {"buttonok", button}, {"BUTTONOK", button}, {"edit1", edit},
                          {"Edit", nullptr},    {"", nullptr},        {"Edit1 ", nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(owner.FindComponent(c.name), c.expected) << c.name;

    // The clash is found without regard to case, against "ButtonOk". The refused call must leave
    // the old name in place, which the next line checks.
    EXPECT_THROW(edit->SetName("BUTTONOK"), EComponentError);
    EXPECT_EQ(edit->Name(), "Edit1");
    edit->SetName("edit1"); // its own name in another case is no clash
    EXPECT_EQ(owner.FindComponent("EDIT1"), edit);

    // A component deleted directly takes itself off its owner's list, and those after it move
    // down: edit goes from index 1 to 0. Indexes outside the list, 1 and -1 here, give nullptr and
    // do not throw.
    delete button;
    EXPECT_EQ(owner.FindComponent("ButtonOk"), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), edit);
    EXPECT_EQ(owner.Components(1), nullptr);
    EXPECT_EQ(owner.Components(-1), nullptr);
}

TEST(Components, OwnerFreesItsComponentsLastFirst) {
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    // The pointer is dropped on purpose, since the owner frees the probe. The log is declared
    // before the owner is made and outlives it.
    new TProbe(owner, log, "first");
    auto* middle = new TProbe(owner, log, "middle");
    new TProbe(owner, log, "last");
    // Deleting one by hand writes "middle" at once and takes it off the list, so Free meets just
    // the other two, from the end: "last", then "first". A probe freed twice would appear twice.
    delete middle;
    owner->Free();
    EXPECT_EQ(log, (std::vector<std::string>{"middle", "last", "first"}));
}

TEST(Components, ControlsOnAParentGoWithItAndWithTheirOwner) {
    auto* form = new TForm(nullptr);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    // The label is owned by the form but sits on the panel. The two relations differ: the owner
    // finds it by name, while the parent places it and counts it among its controls.
    auto* label = new TLabel(form);
    label->SetName("LabelInside");
    label->SetParent(panel);
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(panel->Controls(0), label);
    EXPECT_EQ(label->Widget()->parentWidget(), panel->Widget());

    // The form still owns the label when the panel goes. Had the label stayed on the form's list,
    // the Free below would delete it a second time.
    delete panel; // its child goes too and leaves its owner's list
    EXPECT_EQ(form->FindComponent("LabelInside"), nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
    form->Free();
}

// ---- event rules

TEST_F(FormFixture, CheckedFromCodeClicksOnlyOnChange) {
    auto* box = Make<TCheckBox>();
    int clicks = 0;
    box->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, box);
        ++clicks;
    };
    // The clicks field is the running total after the step, not the clicks of that step alone.
    struct Step {
        bool set;
        int clicks;
    };
    // Setting the value the box already has adds nothing: the second true stays at 1, the second
    // false at 2. Only the three real changes count, which leaves the total at 3.
    const Step steps[] = {{true, 1}, {true, 1}, {false, 2}, {false, 2}, {true, 3}};
    for (const Step& step : steps) {
        box->SetChecked(step.set);
        EXPECT_EQ(box->Checked(), step.set);
        EXPECT_EQ(clicks, step.clicks);
    }
    box->SetEnabled(false); // a disabled box still reports a change from code
    box->SetChecked(false);
    EXPECT_EQ(clicks, 4);

    box->SetEnabled(true);
    ShowForm();
    // The point is in the box's own coordinates. One user click toggles the box and raises OnClick
    // once, so the total goes from 4 to 5 and not to 6.
    QTest::mouseClick(box->Widget(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 5);
}

TEST_F(FormFixture, RadioButtonsOfOneParentFormAGroup) {
    // The two panels are the group boundary under test: a and b share the left one, c is alone on
    // the right one.
    auto* left = Make<TPanel>();
    left->SetBounds(0, 0, 100, 100);
    auto* right = Make<TPanel>();
    right->SetBounds(100, 0, 100, 100);
    auto* a = Make<TRadioButton>(left);
    auto* b = Make<TRadioButton>(left);
    auto* c = Make<TRadioButton>(right);
    // Moves b clear of a on the same panel, so that the mouse click further down reaches a.
    b->SetTop(40);
    std::vector<TObject*> clicks;
    for (TRadioButton* button : {a, b, c})
        button->OnClick = [&clicks](TObject* sender) { clicks.push_back(sender); };

    a->SetChecked(true);
    c->SetChecked(true); // another parent, another group
    EXPECT_TRUE(a->Checked());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked()); // unchecked without a click of its own
    EXPECT_TRUE(c->Checked());
    b->SetChecked(true);
    // Four calls that check a button gave three clicks: a, c and b once each. The second check of
    // b changed nothing, and a was unchecked silently.
    EXPECT_EQ(clicks, (std::vector<TObject*>{a, c, b}));

    b->SetChecked(false); // code may leave a group without a checked button
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicks.size(), 3u);

    ShowForm();
    // A known size and place make sure that the point (6, 10) falls inside the button.
    a->SetBounds(0, 0, 80, 20);
    QTest::mouseClick(a->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(clicks.back(), a);
}

TEST_F(FormFixture, EditTextFromCodeRunsOnChange) {
    auto* edit = Make<TEdit>();
    std::vector<std::string> seen;
    // The handler reads the text back from the edit, so the log also shows that the new text is in
    // place before OnChange runs.
    edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
    edit->SetText("16");
    edit->SetText("16"); // no change, no event
    edit->SetText("");
    // The form is not shown in this test: the key events go straight to the widget and need no
    // focus or window.
    QTest::keyClicks(edit->Widget(), "7");
    EXPECT_EQ(seen, (std::vector<std::string>{"16", "", "7"}));
}

TEST_F(FormFixture, PageFromCodeRunsNoOnChangeButAUserTabClickDoes) {
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 0, 300, 200);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"Kontroler", "Analizator", "O programie"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        sheets.push_back(sheet);
    }
    // The log starts after the three sheets have been added, so it holds only changes made from
    // here on.
    std::vector<int> changes;
    pages->OnChange = [&](TObject*) { changes.push_back(pages->ActivePageIndex()); };
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(sheets[2]->PageIndex(), 2);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);

    pages->SetActivePageIndex(2);
    pages->SetActivePage(sheets[1]);
    // With three pages the valid indexes are 0 to 2. Index 7 neither moves the active page nor
    // raises an error.
    pages->SetActivePageIndex(7); // out of range: nothing
    // Hiding and showing the tab of a page that is not active must not move the active page, even
    // though a tab in front of it comes and goes.
    sheets[0]->SetTabVisible(false);
    sheets[0]->SetTabVisible(true);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_TRUE(changes.empty());

    ShowForm();
    QTabBar* bar = pages->Tabs()->tabBar();
    // Page 1 is active, so the click on tab 2 is a real change. The rectangle is in the tab bar's
    // own coordinates, and so the click is sent to the bar and not to the page control.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(changes, (std::vector<int>{2})); // the new page is active when OnChange runs
    EXPECT_EQ(bar->tabText(2), "O programie");
}

TEST_F(FormFixture, OnlyTheActivePageIsOnView) {
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 0, 300, 200);
    std::vector<TTabSheet*> sheets;
    std::vector<TButton*> buttons;
    // The button on each sheet lets the test see that what is true of a page holds for the
    // controls on it too. The caption number is read before the sheet joins the list, so it equals
    // the sheet's index.
    auto addSheet = [&] {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption("Page " + std::to_string(sheets.size()));
        buttons.push_back(Make<TButton>(sheet));
        sheets.push_back(sheet);
    };
    // Lists the indexes of the sheets whose Showing() is true. One check against this list catches
    // both a wrong page on view and two pages on view together.
    auto onView = [&] {
        std::vector<int> shown;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i]->Showing())
                shown.push_back(static_cast<int>(i));
        return shown;
    };
    for (int i = 0; i < 3; ++i)
        addSheet();
    ShowForm();
    EXPECT_EQ(onView(), (std::vector<int>{0}));

    addSheet(); // to a control on view
    // Hide and Show change a control's own visibility, but Showing() also depends on its parents.
    // Neither the button on page 2 nor the sheet itself may come into view this way while page 0
    // is active.
    buttons[2]->Hide();
    buttons[2]->Show();
    sheets[2]->Hide();
    sheets[2]->Show();
    // Lets pending show and layout events run first, so a page that surfaces a little later is
    // caught as well.
    QApplication::processEvents();
    EXPECT_EQ(onView(), (std::vector<int>{0}));
    EXPECT_FALSE(buttons[2]->Showing());

    pages->SetActivePageIndex(2);
    EXPECT_EQ(onView(), (std::vector<int>{2}));
    EXPECT_TRUE(buttons[2]->Showing());
    // Of the four sheets one leaves, which gives the ControlCount of 3 below. Which page takes
    // over is left open: the check asks only that exactly one is on view.
    sheets[2]->SetPageControl(nullptr); // the page on view leaves; one other takes its place
    EXPECT_EQ(onView().size(), 1u);
    EXPECT_FALSE(sheets[2]->Showing());
    EXPECT_EQ(sheets[2]->Parent(), nullptr);
    EXPECT_EQ(pages->ControlCount(), 3);
}

TEST_F(FormFixture, TabsAsWideAsTheirCaptionsAllInView) {
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 0, 300, 100);
    const std::vector<std::string> captions = {"Messages", "Port settings", "Macros", "HTTP server"};
    for (const std::string& caption : captions) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
    }
    ShowForm();
    QTabBar* bar = pages->Tabs()->tabBar();
    // Tab rectangles are in the bar's coordinates. Each is mapped to the page control below before
    // it is compared with this area, so a tab pushed out of the visible strip fails.
    const QRect strip(QPoint(0, 0), pages->Widget()->size());
    for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
        const int text = bar->fontMetrics().horizontalAdvance(QString::fromStdString(captions[i]));
        const QRect tab(bar->mapTo(pages->Widget(), bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        // The allowed width is the caption's own advance plus 4 to 16 pixels: a caption 50 pixels
        // wide may have a tab of 54 to 66. The lower bound catches cut-off captions, the upper one
        // tabs stretched to fill the strip.
        EXPECT_GE(tab.width(), text + 4) << captions[i];
        EXPECT_LE(tab.width(), text + 16) << captions[i];
        EXPECT_TRUE(strip.contains(tab)) << captions[i];
    }
}

TEST(Timers, SwitchingOffAndOnStartsThePeriodAfresh) {
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    timer->OnTimer = [&](TObject*) { ticks.push_back(clock.elapsed()); };
    timer->SetInterval(400);
    clock.start();
    // Lets 250 ms of the 400 ms period pass. If the old period went on, its tick would come about
    // 150 ms after the restart; a fresh one needs 400. The limit of 350 below tells the two apart
    // with some slack.
    ASSERT_TRUE(ProcessUntil([&] { return clock.elapsed() >= 250; }));
    // On a slow machine a tick may already have come, so the test looks at the first tick after
    // this count and not at the first tick of all.
    const std::size_t before = ticks.size();
    const qint64 restart = clock.elapsed();
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return ticks.size() > before; }));
    // Only lateness is possible on a busy machine; an early tick is the old period.
    EXPECT_GE(ticks[before] - restart, 350);

    timer->SetEnabled(false);
    const std::size_t stopped = ticks.size();
    // The condition is never true, so this just runs the loop for 600 ms, longer than the 400 ms
    // period. The false result is expected and is not checked.
    ProcessUntil([] { return false; }, 600);
    EXPECT_EQ(ticks.size(), stopped);
    timer->SetInterval(0); // never fires, even when enabled
    timer->SetEnabled(true);
    ProcessUntil([] { return false; }, 100);
    EXPECT_EQ(ticks.size(), stopped);
}

TEST(Timers, NeverTickBeforeTheirPeriod) {
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    timer->OnTimer = [&](TObject*) { ticks.push_back(clock.elapsed()); };
    // The clock starts before the interval is set, so the measured times can only be longer than
    // the timer's own, never shorter.
    clock.start();
    // No call to SetEnabled is needed: a new timer starts ticking once it has an interval.
    timer->SetInterval(250);
    ASSERT_TRUE(ProcessUntil([&] { return ticks.size() >= 6; }));
    // A late tick may be followed by a shorter gap (the period keeps its phase), but no
    // tick comes before its time; whole milliseconds, so one may be lost to rounding.
    for (std::size_t k = 0; k < ticks.size(); ++k)
        EXPECT_GE(ticks[k], 250 * static_cast<qint64>(k + 1) - 1) << "tick " << k + 1;
}

TEST_F(FormFixture, ScrollBarReportsEveryChangeOfPosition) {
    auto* bar = Make<TScrollBar>();
    std::vector<int> positions;
    bar->OnChange = [&](TObject*) { positions.push_back(bar->Position()); };
    // The position starts below the new minimum, so raising Min moves it to 1 and reports that.
    // SetMax(12) moves nothing, the repeated 12 is silent, and lowering Max to 2 pulls the
    // position from 3 to 2: 1, 12, 3, 2.
    bar->SetMin(1);
    bar->SetMax(12);
    bar->SetPosition(12);
    bar->SetPosition(12);
    bar->SetPosition(3);
    bar->SetMax(2); // moves the position within the range
    EXPECT_EQ(positions, (std::vector<int>{1, 12, 3, 2}));
}

TEST_F(FormFixture, ScrollBarKeysMoveTowardsMaxWithRightAndDown) {
    // Both kinds run through the same table, because each of the four arrow keys works on either
    // kind, not only the two that lie along the bar.
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        SCOPED_TRACE(kind == sbHorizontal ? "horizontal" : "vertical");
        auto* bar = Make<TScrollBar>();
        bar->SetKind(kind);
        // Position 5 in a range from 0 to 20. The arrows move by the default step of 1 and the
        // page keys by the 4 set below.
        bar->SetParams(5, 0, 20);
        bar->SetLargeChange(4);
        ShowForm();
        // The keys go to whichever widget has the focus, so the test waits until the bar reports
        // the focus before the first press.
        bar->SetFocus();
        ASSERT_TRUE(ProcessUntil([&] { return bar->Focused(); }));
        // Each expected position follows from the one before it, so the order matters: 5, 6, 7, 6,
        // 5, then 9 with PageDown, 5 with PageUp, 20 with End and 0 with Home.
        const struct {
            Qt::Key key;
            int position;
        } presses[] = {{Qt::Key_Right, 6},    {Qt::Key_Down, 7},   {Qt::Key_Left, 6}, {Qt::Key_Up, 5},
                       {Qt::Key_PageDown, 9}, {Qt::Key_PageUp, 5}, {Qt::Key_End, 20}, {Qt::Key_Home, 0}};
        for (const auto& press : presses) {
            QTest::keyClick(QApplication::focusWidget(), press.key);
            EXPECT_EQ(bar->Position(), press.position) << "key " << static_cast<int>(press.key);
        }
        // Frees the bar of this round, so the next one is alone on the form and gets the focus for
        // itself.
        bar->Free();
    }
}

// ---- strings of memos and combo boxes

TEST_F(FormFixture, MemoLinesKeepEmptyLinesAndReplaceInOneStep) {
    auto* memo = Make<TMemo>();
    TStrings* lines = memo->Lines();
    // No lines and one empty line are different states, though neither has any characters to show.
    // The counts of 0 and then 1 keep them apart.
    EXPECT_EQ(lines->Count(), 0);
    lines->Add("");
    EXPECT_EQ(lines->Count(), 1);
    lines->Add("Trwa łączenie....");
    lines->Add("");
    lines->Add("Port niepołączony.");
    EXPECT_EQ(lines->Count(), 4);
    // The memo's text puts a line break between lines only. The text of the string list, checked
    // further down, ends each line with one, the last included.
    EXPECT_EQ(memo->Text(), "\r\nTrwa łączenie....\r\n\r\nPort niepołączony.");

    // The steps give: "Trwa…", "", "Port…"; then "x" comes in at index 1; then index 3, the
    // "Port…" line, goes. Three lines remain and the last is empty, so the text ends in two line
    // breaks.
    lines->Delete(0);
    lines->Insert(1, "x");
    lines->Delete(3);
    EXPECT_EQ(lines->Text(), "Trwa łączenie....\r\nx\r\n\r\n");
    lines->Delete(2);
    lines->Put(0, "a");
    EXPECT_EQ(lines->Text(), "a\r\nx\r\n");
    // Two lines are left, so index 2 is the first one past the end. Unlike Components() on a
    // component, a list of strings throws for a bad index.
    EXPECT_THROW(lines->Get(2), EListError);
    EXPECT_THROW(lines->Delete(-1), EListError);

    TStringList source;
    for (int i = 0; i < 1001; ++i)
        source.Add(IntToStr(i));
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    // 1001 lines replaced in one step must raise a single OnChange. An Assign made of separate
    // Adds would raise one for each line.
    lines->Assign(&source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lines->Count(), 1001);
    EXPECT_EQ(lines->Get(1000), "1000");
    lines->Clear();
    EXPECT_EQ(lines->Count(), 0);
    lines->Add("only");
    EXPECT_EQ(lines->Get(0), "only");
    lines->Delete(0);
    EXPECT_EQ(lines->Count(), 0);
}

TEST_F(FormFixture, MemoCaretAndScrollingReachTheEnd) {
    auto* memo = Make<TMemo>();
    memo->SetBounds(0, 0, 200, 60);
    // Without wrapping each line takes one row, so the values of the vertical scroll bar count
    // lines. The height of 60 is far too small for 200 lines, which gives the bar a range to move
    // in.
    memo->SetWordWrap(false);
    memo->SetScrollBars(ssVertical);
    ShowForm();
    TStringList source;
    for (int i = 0; i < 200; ++i)
        source.Add("line " + IntToStr(i));
    memo->Lines()->Assign(&source);
    memo->SetSelStart(0);
    memo->ScrollCaret();
    EXPECT_EQ(memo->TopLine(), 0);
    // Asks for 200 lines down from the top, more than the bar can move, and the scroll stops at
    // the bar's maximum. The next call moves back exactly 10 lines from there.
    memo->LineScroll(memo->Lines()->Count());
    QScrollBar* bar = memo->Editor()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    memo->LineScroll(-10);
    EXPECT_EQ(bar->value(), bar->maximum() - 10);

    // Back to the top first, so that the later ScrollCaret has to travel the whole way and cannot
    // pass by finding the end already in view.
    memo->SetSelStart(0);
    memo->ScrollCaret();
    memo->SetSelStart(INT_MAX); // after the last character
    // The position is clamped to the length of Text(), in which each line break counts as two
    // characters.
    EXPECT_EQ(memo->SelStart(), static_cast<int>(memo->Text().size()));
    memo->ScrollCaret();
    EXPECT_GE(bar->value(), bar->maximum() - 1); // the last line in view
    memo->SetSelStart(8);                        // "line 0\r\n" is 8 characters: the start of line 1
    EXPECT_EQ(memo->Editor()->textCursor().blockNumber(), 1);
    EXPECT_EQ(memo->SelStart(), 8);
}

// Between BeginUpdate and EndUpdate the lines change at once, the memo reports one change at
// the end, and the caret then follows the last line added, as after each Add outside it.
TEST_F(FormFixture, MemoLinesChangedInAnUpdateAreOneChangeAtItsEnd) {
    auto* memo = Make<TMemo>();
    memo->SetBounds(0, 0, 200, 60);
    memo->SetScrollBars(ssVertical);
    ShowForm();
    TStrings* lines = memo->Lines();
    for (int i = 0; i < 100; ++i)
        lines->Add(IntToStr(i));
    int changes = 0;
    // Attached only after the 100 lines are in, so the count covers the updates alone.
    memo->OnChange = [&](TObject*) { ++changes; };

    lines->BeginUpdate();
    for (int i = 0; i < 50; ++i)
        lines->Delete(0);
    EXPECT_EQ(lines->Count(), 50);
    EXPECT_EQ(lines->Get(0), "50");
    lines->Insert(0, "first");
    lines->Add("last");
    EXPECT_EQ(changes, 0);
    lines->EndUpdate();
    EXPECT_EQ(changes, 1);
    // 50 lines left, plus "first" and "last", make 52, so the last index is 51. The caret stands
    // there and the view is scrolled to the end.
    EXPECT_EQ(lines->Count(), 52);
    EXPECT_EQ(lines->Get(0), "first");
    EXPECT_EQ(lines->Get(51), "last");
    EXPECT_EQ(memo->Editor()->textCursor().blockNumber(), 51);
    QScrollBar* bar = memo->Editor()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A replacement of the whole text inside an update, and the last line of all deleted.
    TStringList source;
    source.Add("a");
    source.Add("b");
    lines->BeginUpdate();
    // The lines go from a, b to a, b, c, then none, then d, then none, then one empty line. The
    // count of 1 at the end shows that a single empty line survives the update and is not taken
    // for an empty memo.
    lines->Assign(&source);
    lines->Add("c");
    lines->Clear();
    lines->Add("d");
    lines->Delete(0);
    lines->Add("");
    lines->EndUpdate();
    EXPECT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->Get(0), "");

    // A handler that throws at the end of an update throws from EndUpdate, which still ends it.
    memo->OnChange = [](TObject*) { throw EListError("from OnChange"); };
    lines->BeginUpdate();
    lines->Add("e");
    // The exception leaves EndUpdate, but "e" stays in the memo and the update is over. Otherwise
    // the Add of "f" below would still be held back and changes would stay 0.
    EXPECT_THROW(lines->EndUpdate(), EListError);
    memo->OnChange = [&](TObject*) { ++changes; };
    changes = 0;
    lines->Add("f");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lines->Text(), "\r\ne\r\nf\r\n");
}

TEST_F(FormFixture, ComboItemsKeepSelectionAndTypedText) {
    auto* list = Make<TComboBox>();
    list->SetStyle(csDropDownList);
    TStringList speeds;
    for (const char* s : {"1200", "2400", "4800"})
        speeds.Add(s);
    // The new items replace what the list held and select nothing, so ItemIndex is -1 until code
    // or the user picks one.
    list->Items()->Assign(&speeds);
    EXPECT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(list->ItemIndex(), -1); // filling selects nothing
    list->SetItemIndex(1);
    // The selection belongs to the item and not to the index: "2400" moves from 1 to 2 when "600"
    // goes in before it, and back to 1 when "600" is deleted.
    list->Items()->Insert(0, "600");
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->Text(), "2400");
    list->Items()->Delete(0);
    EXPECT_EQ(list->ItemIndex(), 1);
    list->Items()->Delete(1); // the selected one
    EXPECT_EQ(list->ItemIndex(), -1);
    // In a drop-down list, setting the text selects the item that has it: "1200" and "4800" are
    // left, so the index is 1. A text that matches no item clears the selection.
    list->SetText("4800");
    EXPECT_EQ(list->ItemIndex(), 1);
    list->SetText("nothing");
    EXPECT_EQ(list->ItemIndex(), -1);
    // An index past the last item selects nothing and does not throw.
    list->SetItemIndex(5);
    EXPECT_EQ(list->ItemIndex(), -1);

    auto* port = Make<TComboBox>();
    port->SetStyle(csDropDown);
    // In an editable box the typed text does not depend on the items. Neither adding ports nor
    // clearing the list may change "COM7" or select an item.
    port->SetText("COM7");
    TStringList ports;
    ports.Add("COM1");
    ports.Add("COM3");
    port->Items()->AddStrings(&ports);
    EXPECT_EQ(port->Text(), "COM7");
    EXPECT_EQ(port->ItemIndex(), -1);
    port->Items()->Clear();
    EXPECT_EQ(port->Text(), "COM7");
    EXPECT_EQ(port->Items()->Count(), 0);
    EXPECT_THROW(port->Items()->Get(0), EListError);
}

TEST_F(FormFixture, ComboChangeComesFromTheUserAndDropDownBeforeTheList) {
    auto* combo = Make<TComboBox>();
    combo->SetStyle(csDropDownList);
    combo->SetBounds(0, 0, 100, 22);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    bool listWasHidden = false;
    // Runs before the list opens, which lets a handler fill it just in time. The flag records that
    // the list was still closed then, and "fresh" in place of "old" shows that the new items are
    // the ones on offer.
    combo->OnDropDown = [&](TObject*) {
        listWasHidden = !combo->DroppedDown();
        combo->Items()->Clear();
        combo->Items()->Add("fresh");
        combo->Items()->Add("list");
    };
    combo->Items()->Add("old");
    combo->SetItemIndex(0);
    EXPECT_EQ(changes, 0);

    ShowForm();
    combo->SetDroppedDown(true);
    EXPECT_TRUE(listWasHidden);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Items()->Get(0), "fresh");
    combo->SetDroppedDown(false);
    combo->SetItemIndex(0);
    // Filling the box and setting the index from code raised nothing, so the single change counted
    // here comes from this key, which moves from item 0 to item 1.
    QTest::keyClick(combo->Widget(), Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);

    // A key filter of the box leaves Enter to the open list, which takes the item.
    combo->OnKeyPress = [](TObject*, char& key) {
        if (key < '0' || key > '9')
            key = 0;
    };
    combo->SetDroppedDown(true);
    // With the list open, the keys go to its view and not to the box. Up moves from item 1 to item
    // 0, and Return takes that item and closes the list, which is the second change.
    QWidget* list = combo->Combo()->view();
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(changes, 2);
    changes = 1;

    auto* editable = Make<TComboBox>();
    editable->SetStyle(csDropDown);
    editable->OnChange = [&](TObject*) { ++changes; };
    // Typing into an editable box raises OnChange for each character: from 1, the two letters
    // bring the count to 3.
    QTest::keyClicks(editable->Combo()->lineEdit(), "ab");
    EXPECT_EQ(editable->Text(), "ab");
    EXPECT_EQ(changes, 3);
}

// ---- place and alignment

TEST_F(FormFixture, AlignedChildrenShareTheClientArea) {
    auto* panel = Make<TPanel>();
    // Without a bevel the client area is the full 200 by 150, and the expected edges below need no
    // inset.
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, 200, 150);
    auto* top = Make<TPanel>(panel);
    top->SetHeight(30);
    top->SetAlign(alTop);
    // Bottom-aligned controls stack from the bottom edge in the order of their places.
    auto* upper = Make<TLabel>(panel);
    upper->SetAutoSize(false);
    upper->SetBounds(0, 10, 10, 20);
    auto* lower = Make<TLabel>(panel);
    lower->SetAutoSize(false);
    lower->SetBounds(0, 100, 10, 25);
    // Aligned before the label above it, to show that the order of the calls does not decide the
    // stacking.
    lower->SetAlign(alBottom);
    upper->SetAlign(alBottom);
    auto* left = Make<TPanel>(panel);
    left->SetWidth(40);
    left->SetAlign(alLeft);
    auto* right = Make<TPanel>(panel);
    right->SetWidth(15);
    right->SetAlign(alRight);
    auto* client = Make<TPanel>(panel);
    client->SetAlign(alClient);
    auto* hidden = Make<TPanel>(panel);
    hidden->SetHeight(50);
    // Hidden before it is aligned. An invisible control takes no space, so the bounds checked
    // below are as if it were not there.
    hidden->SetVisible(false);
    hidden->SetAlign(alTop);

    struct Case {
        TControl* control;
        TRect bounds;
    };
    // Top and bottom controls take the full width first: top uses 0 to 30, lower 125 to 150, upper
    // 105 to 125. Left and right share the band from 30 to 105, and the client control gets what
    // remains, from x 40 to 185.
    const Case cases[] = {{top, Rect(0, 0, 200, 30)},       {lower, Rect(0, 125, 200, 150)},
                          {upper, Rect(0, 105, 200, 125)},  {left, Rect(0, 30, 40, 105)},
                          {right, Rect(185, 30, 200, 105)}, {client, Rect(40, 30, 185, 105)}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->BoundsRect(), c.bounds) << c.control;
        const QRect g = c.control->Widget()->geometry();
        // Checks the Qt widget as well as the control's stored bounds. The geometry is given as
        // place and size, so the right and bottom edges are worked out as exclusive ones to match
        // TRect.
        EXPECT_EQ(Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height()), c.bounds);
    }

    panel->SetHeight(170); // a new size realigns
    // With 20 more pixels of height the bottom controls move down by 20 and keep their heights.
    // The client control grows, its lower edge going from 105 to 125.
    EXPECT_EQ(lower->BoundsRect(), Rect(0, 145, 200, 170));
    EXPECT_EQ(client->BoundsRect(), Rect(40, 30, 185, 125));
    hidden->SetVisible(true);
    // Once shown, the hidden panel takes its 50 pixels below the 30 of the top panel, so the
    // client control starts at 80.
    EXPECT_EQ(client->Top(), 80);
}

TEST_F(FormFixture, BevelsAndBorderKeepChildrenInside) {
    auto* pane = Make<TPanel>();
    pane->SetBounds(136, 18, 191, 191);
    pane->SetBevelOuter(bvLowered);
    pane->SetBevelInner(bvLowered);
    auto* box = Make<TPaintBox>(pane);
    box->SetAlign(alClient);
    // Each of the two bevels takes one pixel on each side, so an aligned child runs from 2 to 191
    // - 2 = 189.
    EXPECT_EQ(box->BoundsRect(), Rect(2, 2, 189, 189));
    auto* knob = Make<TPanel>(pane);
    knob->SetBounds(83, 83, 25, 25);
    // Bevels limit aligned children only. A child placed by its bounds is not shifted by them.
    EXPECT_EQ(knob->Widget()->geometry(), QRect(83, 83, 25, 25));

    auto* sheetLike = Make<TPanel>();
    sheetLike->SetBevelOuter(bvNone);
    sheetLike->SetBounds(0, 0, 100, 100);
    sheetLike->SetBorderWidth(2);
    auto* child = Make<TLabel>(sheetLike);
    child->SetAutoSize(false);
    child->SetBounds(8, 19, 23, 23);
    // Unlike a bevel, the border width moves the origin for children: (8, 19) in the parent
    // becomes (10, 21) in the widget. The filler's bounds stay in the parent's terms, so they
    // start at 0 and measure 100 - 2 * 2 = 96.
    EXPECT_EQ(child->Widget()->geometry(), QRect(10, 21, 23, 23));
    auto* filler = Make<TPanel>(sheetLike);
    filler->SetAlign(alClient);
    EXPECT_EQ(filler->BoundsRect(), Rect(0, 0, 96, 96));
}

TEST_F(FormFixture, FormClientSizeIsFixedAndPagesFollowThePageControl) {
    form->SetClientWidth(344);
    form->SetClientHeight(434);
    EXPECT_EQ(form->ClientWidth(), 344);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->Widget()->minimumSize(), QSize(344, 434));
    EXPECT_EQ(form->Widget()->maximumSize(), QSize(344, 434));
    auto* pages = Make<TPageControl>();
    pages->SetAlign(alClient);
    auto* sheet = new TTabSheet(form);
    sheet->SetPageControl(pages);
    auto* fill = Make<TPanel>(sheet);
    fill->SetAlign(alClient);
    ShowForm();
    EXPECT_EQ(pages->BoundsRect(), Rect(0, 0, 344, 434));
    // The sheet's size may come from a layout that runs only in the loop, so the test waits for a
    // width before it compares the sheet with its widget.
    ASSERT_TRUE(ProcessUntil([&] { return sheet->Width() > 0; }));
    EXPECT_EQ(sheet->Width(), sheet->Widget()->width());
    EXPECT_EQ(fill->Width(), sheet->ClientWidth());
    EXPECT_EQ(fill->Height(), sheet->ClientHeight());

    // Changing the height of a shown form must move the fixed size along, and the aligned page
    // control must follow without a turn of the loop.
    form->SetClientHeight(318);
    EXPECT_EQ(form->Widget()->height(), 318);
    EXPECT_EQ(pages->Height(), 318);
}

TEST(FormPlace, CentredOnTheScreenWhenShown) {
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsSingle);
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    form->SetPosition(poScreenCenter);
    form->Show();
    // The centre is worked out from the form's outer size, not its client size. On a screen 800
    // wide, a form 200 wide would stand at (800 - 200) / 2 = 300.
    EXPECT_EQ(form->Left(), (Screen->Width() - form->Width()) / 2);
    EXPECT_EQ(form->Top(), (Screen->Height() - form->Height()) / 2);
    form->Hide();
    // Setting a place switches Position to poDesigned, as checked below. Without that, the second
    // Show would centre the form again and lose the 3000.
    form->SetLeft(3000); // a place from code holds, even off the screen
    form->Show();
    EXPECT_EQ(form->Left(), 3000);
    EXPECT_EQ(form->Position(), poDesigned);
    form->Widget()->move(50, 60); // moved by the user
    EXPECT_EQ(form->Left(), 50);
    EXPECT_EQ(form->Top(), 60);
    form->Free();
}

// ---- repainting and moving from code

TEST_F(FormFixture, PanelsRepaintWhenLitAndUnlitFromCode) {
    auto* panel = Make<TPanel>();
    panel->SetBounds(10, 10, 40, 40);
    ShowForm();
    const QColor face = ToQColorForTest(clBtnFace);
    // Waits for the first painting before anything is changed, so the later checks see repaints
    // caused by the changes and not the first one.
    ASSERT_TRUE(ShowsAt(panel, 20, 20, face));
    // Both bevel colours are read before the panel changes colour and are still expected
    // afterwards: the corner pixel (0, 0) is light when raised and dark when lowered, whatever the
    // face colour is.
    const QColor light = panel->Widget()->palette().color(QPalette::Light);
    const QColor dark = panel->Widget()->palette().color(QPalette::Dark);
    EXPECT_TRUE(ShowsAt(panel, 0, 0, light)); // raised

    // Lit as the analyzer lights a button, then faded back and unlit.
    panel->SetColor(clYellow);
    panel->SetBevelOuter(bvLowered);
    EXPECT_TRUE(ShowsAt(panel, 20, 20, QColor(Qt::yellow)));
    EXPECT_TRUE(ShowsAt(panel, 0, 0, dark));
    panel->SetColor(RGB(0xF0, 0xF0, 0x80));
    EXPECT_TRUE(ShowsAt(panel, 20, 20, QColor(0xF0, 0xF0, 0x80)));
    panel->SetBevelOuter(bvRaised); // each change on its own repaints
    EXPECT_TRUE(ShowsAt(panel, 0, 0, light));
    // A plain colour this time, not the system value, yet the pixel must match the face colour
    // seen at the start.
    panel->SetColor(ColorToRGB(clBtnFace));
    EXPECT_TRUE(ShowsAt(panel, 20, 20, face));
}

TEST_F(FormFixture, PaintBoxPaintsWhenCodeAsks) {
    auto* box = Make<TPaintBox>();
    box->SetBounds(10, 10, 20, 20);
    int paints = 0;
    // The handler takes the colour by reference, so a new value shows only once the box is painted
    // again. That tells a fresh painting from an old one.
    TColor color = clRed;
    box->OnPaint = [&](TObject*) {
        ++paints;
        box->Canvas()->Brush()->SetColor(color);
        box->Canvas()->FillRect(Rect(0, 0, box->Width(), box->Height()));
    };
    ShowForm();
    ASSERT_TRUE(ShowsAt(box, 5, 5, QColor(Qt::red)));
    const int before = paints;
    color = clBlue;
    // Must paint before it returns: the count goes up by exactly one, and the pixel is read
    // without running the loop in between.
    box->Repaint(); // at once
    EXPECT_EQ(paints, before + 1);
    EXPECT_EQ(OnScreenAt(box, 5, 5).rgb(), QColor(Qt::blue).rgb());
    color = clLime;
    box->Invalidate(); // when the loop gets to it
    EXPECT_TRUE(ShowsAt(box, 5, 5, QColor(Qt::green)));
    // Only a lower bound, because the loop may paint more than once before the colour is seen.
    EXPECT_GT(paints, before + 1);
}

TEST_F(FormFixture, PanelsMovedFromCodeMoveOnScreen) {
    auto* pane = Make<TPanel>();
    pane->SetBevelOuter(bvNone);
    pane->SetBounds(100, 10, 191, 191);
    pane->SetBorderWidth(3);
    pane->SetColor(clWhite);
    auto* knob = Make<TPanel>(pane);
    knob->SetBevelOuter(bvNone);
    knob->SetColor(clRed);
    knob->SetBounds(83, 83, 25, 25);
    ShowForm();
    // The border of 3 shifts the children, so pane point 93 is knob-space point 90, inside the
    // knob's 83 to 108. The same point is used below to see that the knob has left its old place.
    ASSERT_TRUE(ShowsAt(pane, 3 + 90, 3 + 90, QColor(Qt::red)));
    // The knob follows the pointer as the joystick drags it, then springs back.
    struct Case {
        int left, top;
    };
    // At 166 the knob reaches past the pane's edge, but its middle, 3 + 166 + 12 = 181, is still
    // inside the 191 pixels and can be read from the screen.
    const Case cases[] = {{0, 0}, {166, 166}, {150, 20}, {83, 83}};
    for (const Case& c : cases) {
        knob->SetBounds(c.left, c.top, 25, 25);
        EXPECT_EQ(knob->Widget()->geometry(), QRect(3 + c.left, 3 + c.top, 25, 25));
        EXPECT_TRUE(ShowsAt(pane, 3 + c.left + 12, 3 + c.top + 12, QColor(Qt::red)))
            << c.left << "," << c.top;
        // The uncovered spot must turn white again, or the knob would leave a trail. The last case
        // returns to 83 and covers the spot, so it is left out.
        if (c.left != 83) {
            EXPECT_TRUE(ShowsAt(pane, 3 + 90, 3 + 90, QColor(Qt::white))) << c.left << "," << c.top;
        }
    }
    // Moving by one coordinate at a time must place the widget as SetBounds does: 10 + 3 = 13 and
    // 20 + 3 = 23.
    knob->SetLeft(10);
    knob->SetTop(20);
    EXPECT_EQ(knob->Widget()->geometry(), QRect(13, 23, 25, 25));
}

// ---- keys

TEST_F(FormFixture, KeyHandlersFilterAndDiscardKeys) {
    auto* edit = Make<TEdit>();
    // Only digits and Backspace pass, as the numeric fields do.
    edit->OnKeyPress = [](TObject*, char& key) {
        if (!((key >= '0' && key <= '9') || key == 8))
            key = 0;
    };
    QTest::keyClicks(edit->Widget(), "1a2 -");
    QTest::sendKeyEvent(QTest::Click, edit->Widget(), Qt::Key_unknown, QString("ł"), Qt::NoModifier);
    QTest::keyClicks(edit->Widget(), "3");
    EXPECT_EQ(edit->Text(), "123");
    QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "12");

    QApplication::clipboard()->setText("99");
    QTest::keyClick(edit->Widget(), Qt::Key_V, Qt::ControlModifier); // Ctrl+V arrives as 22
    EXPECT_EQ(edit->Text(), "12");
    // Clearing the handler and repeating the same paste shows that the filter was what stopped it,
    // and not the clipboard or the shortcut.
    edit->OnKeyPress = nullptr;
    QTest::keyClick(edit->Widget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "1299");

    // A key discarded at key-down types nothing.
    edit->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == 'X' || key == VK_BACK)
            key = 0;
    };
    QTest::keyClicks(edit->Widget(), "xy");
    QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "1299y");

    // A key press may type another character instead.
    edit->OnKeyDown = nullptr;
    // The handler may change the character through its reference, and the edit types what the
    // handler left there: b for a.
    edit->OnKeyPress = [](TObject*, char& key) {
        if (key == 'a')
            key = 'b';
    };
    QTest::keyClicks(edit->Widget(), "a");
    EXPECT_EQ(edit->Text(), "1299yb");
}

TEST_F(FormFixture, FormPreviewsKeysBeforeTheFocusedControl) {
    auto* edit = Make<TEdit>();
    form->SetKeyPreview(true);
    std::vector<std::string> log;
    // Builds a handler that writes who got the key, its code and whether Ctrl was held. One log
    // shared by form and edit shows the order between them.
    auto record = [&log](const char* who) {
        return [&log, who](TObject*, WORD& key, TShiftState shift) {
            log.push_back(std::string(who) + " " + IntToStr(key) + (shift.Contains(ssCtrl) ? " ctrl" : ""));
        };
    };
    form->OnKeyDown = record("form down");
    form->OnKeyUp = record("form up");
    edit->OnKeyDown = record("edit down");
    edit->OnKeyUp = record("edit up");
    edit->OnKeyPress = [&log](TObject*, char& key) { log.push_back(std::string("edit press ") + key); };

    QTest::keyClick(edit->Widget(), Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(edit->Widget(), Qt::Key_PageUp, Qt::KeypadModifier);
    QTest::keyClick(edit->Widget(), Qt::Key_F1);
    QTest::keyClick(edit->Widget(), Qt::Key_5);
    // Ctrl is a key of its own; released, it is no longer held.
    EXPECT_EQ(log, (std::vector<std::string>{"form down 17 ctrl",  "edit down 17 ctrl", "form down 104 ctrl",
                                             "edit down 104 ctrl", "form up 104 ctrl",  "edit up 104 ctrl",
                                             "form up 17",         "edit up 17",        "form down 33",
                                             "edit down 33",       "form up 33",        "edit up 33",
                                             "form down 112",      "edit down 112",     "form up 112",
                                             "edit up 112",        "form down 53",      "edit down 53",
                                             "edit press 5",       "form up 53",        "edit up 53"}));
    EXPECT_EQ(edit->Text(), "5");

    // A held key repeats its key-down only.
    log.clear();
    QTest::keyPress(edit->Widget(), Qt::Key_Up);
    QTest::sendKeyEvent(QTest::Release, edit->Widget(), Qt::Key_Up, QString(), Qt::NoModifier);
    // The last argument marks an event as an automatic repeat. The repeated release must be
    // swallowed and the repeated press reported, so the log ends with one more pair of downs and
    // no ups.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(edit->Widget(), &repeatUp);
    QApplication::sendEvent(edit->Widget(), &repeatDown);
    EXPECT_EQ(log, (std::vector<std::string>{"form down 38", "edit down 38", "form up 38", "edit up 38",
                                             "form down 38", "edit down 38"}));

    // The form takes a key away from the control.
    log.clear();
    // A key zeroed by the form reaches neither the edit's OnKeyDown nor its text. The key-up is a
    // separate event and still goes to both.
    form->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
    QTest::keyClick(edit->Widget(), Qt::Key_7);
    EXPECT_EQ(edit->Text(), "5");
    EXPECT_EQ(log, (std::vector<std::string>{"form up 55", "edit up 55"}));
}

TEST_F(FormFixture, EditLimitsCaseAndPassword) {
    auto* edit = Make<TEdit>();
    edit->SetMaxLength(2);
    edit->SetCharCase(ecUpperCase);
    QTest::keyClicks(edit->Widget(), "abc");
    EXPECT_EQ(edit->Text(), "AB");
    edit->SetText("ff");
    EXPECT_EQ(edit->Text(), "FF");
    QApplication::clipboard()->setText("abc");
    edit->SetText("");
    // Three characters do not fit the limit of two, and the paste is refused whole, not cut down
    // to "AB".
    QTest::keyClick(edit->Widget(), Qt::Key_V, Qt::ControlModifier); // too long to paste
    EXPECT_EQ(edit->Text(), "");
    edit->SetText("1234"); // from code it stays whole
    EXPECT_EQ(edit->Text(), "1234");
    // Backspace leaves "123", still over the limit of 2, so the 5 is refused. Replacing the whole
    // selection leaves one character, which fits, so the 7 is accepted.
    QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
    QTest::keyClicks(edit->Widget(), "5"); // but nothing more is typed into it
    EXPECT_EQ(edit->Text(), "123");
    static_cast<QLineEdit*>(edit->Widget())->selectAll();
    QTest::keyClicks(edit->Widget(), "7"); // typing over the selection
    EXPECT_EQ(edit->Text(), "7");

    auto* pass = Make<TEdit>();
    pass->SetPasswordChar('*');
    pass->SetText("sekret");
    EXPECT_EQ(pass->Text(), "sekret");
    auto* line = static_cast<QLineEdit*>(pass->Widget());
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    // Text() gives the real value; only the displayed text is masked, one star for each of the six
    // characters.
    EXPECT_EQ(line->displayText(), "******");
}

// ---- mouse

TEST_F(FormFixture, MouseButtonsReachTheControlAsInTheClassLibrary) {
    auto* button = Make<TSpeedButton>();
    button->SetBounds(10, 10, 23, 23);
    std::vector<std::string> log;
    // Logs the button as its number: 0 is the left one and 1 the right one. The place is in the
    // control's own coordinates.
    button->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        log.push_back("down " + IntToStr(b) + " " + IntToStr(x) + "," + IntToStr(y));
    };
    button->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        log.push_back("up " + IntToStr(b));
    };
    button->OnClick = [&](TObject*) { log.push_back("click"); };
    ShowForm();
    QWidget* w = button->Widget();

    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(5, 5));
    // Away from the button only the left button's release arrives.
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(60, 60));
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(60, 60));
    // Only a left release on the button gives "click", after its "up". The right button pressed on
    // it and released at (60, 60) leaves a "down" with no "up", while the left one still gets its
    // "up" but no "click".
    EXPECT_EQ(log, (std::vector<std::string>{"down 0 5,6", "up 0", "click", "down 1 5,5", "up 1",
                                             "down 1 5,5", "down 0 5,5", "up 0"}));
}

TEST_F(FormFixture, SpeedButtonReleasesFollowThePointerAsInTheClassLibrary) {
    // Through the window as the pointer does it: Qt finds the widget under the pointer and
    // keeps a pressed button's events with the pressed widget.
    auto* button = Make<TSpeedButton>();
    button->SetBounds(10, 10, 23, 23);
    auto* beside = Make<TPanel>();
    beside->SetBounds(100, 10, 50, 50);
    std::vector<std::string> log;
    // The panel logs under its own name, so a release handed to the control under the pointer
    // instead of the pressed one would show up as a "panel" entry. None is expected.
    auto record = [&log](const char* who, const char* what) {
        return [&log, who, what](TObject*, TMouseButton b, TShiftState, int x, int y) {
            log.push_back(std::string(who) + " " + what + " " + IntToStr(b) + " " + IntToStr(x) + "," +
                          IntToStr(y));
        };
    };
    button->OnMouseDown = record("button", "down");
    button->OnMouseUp = record("button", "up");
    beside->OnMouseDown = record("panel", "down");
    beside->OnMouseUp = record("panel", "up");
    button->OnClick = [&](TObject*) { log.push_back("click"); };
    ShowForm();
    // The native window exists only once the form is shown, so this must follow ShowForm.
    QWindow* window = form->Widget()->windowHandle();
    ASSERT_NE(window, nullptr);
    // Window points minus the button's place (10, 10) give the logged ones: (15, 16) is 5,6 and
    // (110, 20) is 100,10, while (12, 5) is 2,-5, above the button.
    const QPoint on(15, 16);     // (5, 6) on the button
    const QPoint away(110, 20);  // over the panel
    const QPoint outside(12, 5); // over the form only
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint release;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"left on it", Qt::LeftButton, on, {"button down 0 5,6", "button up 0 5,6", "click"}},
        {"left over the panel", Qt::LeftButton, away, {"button down 0 5,6", "button up 0 100,10"}},
        {"left over the form", Qt::LeftButton, outside, {"button down 0 5,6", "button up 0 2,-5"}},
        {"right on it", Qt::RightButton, on, {"button down 1 5,6", "button up 1 5,6"}},
        {"right over the form", Qt::RightButton, outside, {"button down 1 5,6"}},
        {"middle on it", Qt::MiddleButton, on, {"button down 2 5,6", "button up 2 5,6"}},
        {"middle over the form", Qt::MiddleButton, outside, {"button down 2 5,6"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // Brings the pointer onto the button before the press, since the previous case may have
        // left it elsewhere.
        QTest::mouseMove(window, on);
        QTest::mousePress(window, c.button, {}, on);
        QTest::mouseMove(window, c.release);
        QTest::mouseRelease(window, c.button, {}, c.release);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(FormFixture, ADragStaysWithThePressedControl) {
    auto* pane = Make<TPanel>();
    pane->SetBounds(100, 10, 191, 191);
    auto* knob = Make<TPanel>(pane);
    knob->SetBounds(83, 83, 25, 25);
    std::vector<std::string> log;
    knob->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("down " + IntToStr(x) + "," + IntToStr(y));
    };
    knob->OnMouseMove = [&](TObject*, TShiftState shift, int x, int y) {
        log.push_back("move " + IntToStr(x) + "," + IntToStr(y) + (shift.Contains(ssLeft) ? " left" : ""));
    };
    knob->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("up " + IntToStr(x) + "," + IntToStr(y));
    };
    int paneEvents = 0;
    pane->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++paneEvents; };
    ShowForm();
    QWidget* w = knob->Widget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(12, 12));
    // The place stays in the knob's coordinates, so it may be negative or larger than the knob.
    // The shift state carries ssLeft during the move, which tells a drag from plain hovering.
    QTest::mouseMove(w, QPoint(-70, 90)); // far outside the knob, over the pane
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-70, 90));
    EXPECT_EQ(log, (std::vector<std::string>{"down 12,12", "move -70,90 left", "up -70,90"}));
    // The pane lies under the pointer and is the knob's parent, yet the press must not be passed
    // on to it.
    EXPECT_EQ(paneEvents, 0);
}

TEST_F(FormFixture, LabelsAndPanelsClickOnARelease) {
    auto* label = Make<TLabel>();
    label->SetCaption("Panel WWW");
    label->SetCursor(crHandPoint);
    auto* panel = Make<TPanel>();
    panel->SetBounds(100, 100, 40, 40);
    int labelClicks = 0;
    int panelClicks = 0;
    label->OnClick = [&](TObject*) { ++labelClicks; };
    panel->OnClick = [&](TObject*) { ++panelClicks; };
    ShowForm();
    EXPECT_EQ(label->Widget()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label->Widget(), Qt::LeftButton);
    QTest::mouseClick(label->Widget(), Qt::RightButton);
    // A double click (press, release, second press, release) clicks once.
    QTest::mouseClick(panel->Widget(), Qt::LeftButton);
    QTest::mouseDClick(panel->Widget(), Qt::LeftButton);
    QTest::mouseRelease(panel->Widget(), Qt::LeftButton);
    QTest::mousePress(label->Widget(), Qt::LeftButton);
    QTest::mouseRelease(label->Widget(), Qt::LeftButton, {}, QPoint(-5, -5)); // let go away from it
    label->SetEnabled(false);
    QTest::mouseClick(label->Widget(), Qt::LeftButton);
    // Four tries on the label give one click: the right button, the release away from it and the
    // click while disabled do not count.
    EXPECT_EQ(labelClicks, 1);
    EXPECT_EQ(panelClicks, 1);
}

// The buttons held on a control are let go, as if released, once its window stops getting
// the mouse: here a parent of the control is hidden.
class LetGo : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        page = Make<TPanel>();
        page->SetBounds(0, 0, 150, 200);
        knob = Make<TPanel>(page);
        knob->SetBounds(10, 10, 40, 40);
        other = Make<TPanel>();
        other->SetBounds(200, 10, 40, 40);
        // Both panels get the same handlers, told apart by name. The name is captured by copy
        // because the list of pairs is gone after the loop, while the handlers live on.
        for (auto [panel, name] : {std::pair<TPanel*, std::string>{knob, "knob"}, {other, "other"}}) {
            panel->OnMouseDown = [this, name](TObject*, TMouseButton, TShiftState, int, int) {
                log.push_back(name + " down");
            };
            panel->OnMouseUp = [this, name](TObject*, TMouseButton, TShiftState, int, int) {
                log.push_back(name + " up");
            };
            panel->OnClick = [this, name](TObject*) { log.push_back(name + " click"); };
        }
        ShowForm();
        // Taken after ShowForm, since the native window does not exist before. Events sent through
        // it let Qt choose the widget, as a real pointer would.
        window = form->Widget()->windowHandle();
    }

    TPanel* page = nullptr;
    TPanel* knob = nullptr;
    TPanel* other = nullptr;
    QWindow* window = nullptr;
    // In window coordinates: the page stands at (0, 0) and the knob covers 10 to 50 both ways, so
    // this is its middle.
    const QPoint onKnob{30, 30};
    std::vector<std::string> log;
};

// Qt still hands the release to the pressed control: it belongs to the let-go and runs
// nothing more. The next press starts afresh.
TEST_F(LetGo, TheReleaseThatStillComesIsIgnored) {
    QTest::mouseMove(window, onKnob);
    QTest::mousePress(window, Qt::LeftButton, {}, onKnob);
    page->SetVisible(false);
    // The let-go is carried out by the loop and not inside SetVisible. This turn of the loop is
    // what writes the "knob up".
    QApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, onKnob);
    page->SetVisible(true);
    // One "up" and no "click": the let-go gives the "up", and the real release that follows adds
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"knob down", "knob up"}));
    log.clear();
    QTest::mouseClick(window, Qt::LeftButton, {}, onKnob);
    EXPECT_EQ(log, (std::vector<std::string>{"knob down", "knob up", "knob click"}));
}

// The window loses the mouse with the left button down, gets it back, a right press reaches
// the knob and the window loses the mouse again: both let-gos wait for their releases, and
// each release is used up once.
TEST_F(LetGo, ASecondLetGoAddsToTheFirst) {
    QTest::mouseMove(window, onKnob);
    QTest::mousePress(window, Qt::LeftButton, {}, onKnob);
    page->SetVisible(false);
    QApplication::processEvents();
    page->SetVisible(true);
    // No left release has come yet, so one from the first let-go is still outstanding when this
    // second hold begins.
    QTest::mousePress(window, Qt::RightButton, {}, onKnob);
    page->SetVisible(false);
    QApplication::processEvents();
    page->SetVisible(true);
    // Neither release logs anything. The two "up" entries come from the two let-gos, one for the
    // left button and one for the right.
    QTest::mouseRelease(window, Qt::LeftButton, {}, onKnob);
    QTest::mouseRelease(window, Qt::RightButton, {}, onKnob);
    EXPECT_EQ(log, (std::vector<std::string>{"knob down", "knob up", "knob down", "knob up"}));
}

// The let-go comes on the next turn of the loop; a hold begun before it is not the lost one.
TEST_F(LetGo, APressMadeBeforeTheLetGoRunsIsLeftHeld) {
    // The events go straight to the widgets here, so the knob can still be given its release after
    // its page is hidden.
    QTest::mousePress(knob->Widget(), Qt::LeftButton);
    page->SetVisible(false);
    // Ends the knob's hold before the loop has run the let-go. The point is off the knob, so there
    // is an "up" but no "click".
    QTest::mouseRelease(knob->Widget(), Qt::LeftButton, {}, QPoint(-5, -5));
    QTest::mousePress(other->Widget(), Qt::LeftButton);
    // The pending let-go runs now and finds the other panel held. It must leave that hold alone,
    // or the log would show "other up" early and the real release would bring no click.
    QApplication::processEvents();
    QTest::mouseRelease(other->Widget(), Qt::LeftButton);
    EXPECT_EQ(log,
              (std::vector<std::string>{"knob down", "knob up", "other down", "other up", "other click"}));
}

// A disabled control runs no mouse handlers; its release still ends what the press held, so
// a later loss of the window lets nothing go.
TEST_F(LetGo, AReleaseOnAControlDisabledWhileHeldEndsTheHold) {
    QTest::mouseMove(window, onKnob);
    QTest::mousePress(window, Qt::LeftButton, {}, onKnob);
    knob->SetEnabled(false);
    QTest::mouseRelease(window, Qt::LeftButton, {}, onKnob);
    page->SetVisible(false);
    QApplication::processEvents();
    // No "knob up" at all: the release on the disabled knob is not reported, and since it ended
    // the hold, hiding the page has nothing to let go.
    EXPECT_EQ(log, (std::vector<std::string>{"knob down"}));
}

TEST_F(FormFixture, FormWheelComesFirstAndMayKeepItFromTheControl) {
    auto* combo = Make<TComboBox>();
    combo->SetStyle(csDropDownList);
    for (const char* s : {"a", "b", "c"})
        combo->Items()->Add(s);
    combo->SetItemIndex(1);
    std::vector<int> deltas;
    bool handle = false;
    // The event is sent to the combo box, but the form's handler runs with the form as sender.
    // What it leaves in handled decides whether the combo box gets the turn.
    form->OnMouseWheel = [&](TObject* sender, TShiftState, int delta, TPoint, bool& handled) {
        EXPECT_EQ(sender, form);
        deltas.push_back(delta);
        handled = handle;
    };
    ShowForm();
    auto wheel = [&](int delta) {
        QWidget* w = combo->Widget();
        const QPointF pos(5, 5);
        // Built by hand so that the amount and direction are exact. The amount goes into the
        // vertical part of the angle; the pixel distance stays empty.
        QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    };
    wheel(-120);
    // A negative amount turns towards the end of the list, from item 1 to 2. With handled set, the
    // turn back is kept from the box and it stays at 2, though the form has logged both.
    EXPECT_EQ(combo->ItemIndex(), 2); // the control still turns
    handle = true;
    wheel(120);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(deltas, (std::vector<int>{-120, 120}));
}

// ---- painting, fonts, colours, the screen

TEST_F(FormFixture, PaintBoxDrawsThroughItsCanvas) {
    auto* box = Make<TPaintBox>();
    box->SetBounds(0, 0, 20, 20);
    box->OnPaint = [box](TObject* sender) {
        EXPECT_EQ(sender, box);
        TCanvas* canvas = box->Canvas();
        canvas->Pen()->SetColor(clBlack); // the pen keeps its colour from one paint to the next
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(0, 0, box->Width(), box->Height()));
        canvas->MoveTo(10, 0);
        canvas->LineTo(10, box->Height());
        canvas->MoveTo(0, 15);
        canvas->LineTo(5, 15); // the end point is left out
        canvas->Pen()->SetColor(clRed);
        canvas->Brush()->SetColor(clYellow);
        canvas->Rectangle(12, 2, 18, 8);
    };
    // There is nothing to draw on outside OnPaint, so the call must do no harm and leave no mark
    // at (3, 3) or before it.
    box->Canvas()->LineTo(3, 3); // outside painting: nothing happens
    ShowForm();
    // The grab renders the widget anew and so runs OnPaint. The pen was left red by an earlier
    // painting, which is why the handler sets it to black each time.
    const QImage image = box->Widget()->grab().toImage();
    struct Pixel {
        int x, y;
        QColor color;
    };
    // The line at x 10 is one pixel wide, so 9 and 11 are white. The line towards (5, 15) stops at
    // 4. The rectangle from (12, 2) to (18, 8) leaves out its right and bottom edges: (17, 7) is
    // its last red pixel and (18, 8) is white.
    const Pixel pixels[] = {{10, 5, Qt::black}, {9, 5, Qt::white},   {11, 5, Qt::white},
                            {4, 15, Qt::black}, {5, 15, Qt::white},  {12, 2, Qt::red},
                            {17, 7, Qt::red},   {14, 4, Qt::yellow}, {18, 8, Qt::white}};
    for (const Pixel& p : pixels)
        EXPECT_EQ(image.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(FormFixture, PicturesFromBytes) {
    // A small picture with one blue pixel in its corner, encoded as PNG in memory. That single
    // pixel tells later exactly where the picture was drawn.
    QImage source(4, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(0, 0, Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));

    auto* image = Make<TImage>();
    image->SetBounds(0, 0, 8, 6);
    image->SetCenter(true);
    image->SetTransparent(true);
    int changes = 0;
    struct Case {
        const void* data;
        std::size_t size;
        bool ok;
    };
    const char junk[] = "\x89PNG not really";
    // Only the whole PNG loads. The others are wrong bytes, a cut-off file, a null pointer with a
    // size and a size of zero; each must return false and not crash.
    const Case cases[] = {{png.constData(), static_cast<std::size_t>(png.size()), true},
                          {junk, sizeof junk, false},
                          {png.constData(), 8, false},
                          {nullptr, 10, false},
                          {png.constData(), 0, false}};
    TPicture picture;
    picture.OnChange = [&](TObject*) { ++changes; };
    for (const Case& c : cases) {
        EXPECT_EQ(picture.LoadFromData(c.data, c.size), c.ok);
        // A failed load also empties the picture: the second case drops the one loaded by the
        // first, and the width goes from 4 to 0.
        EXPECT_EQ(picture.Empty(), !c.ok);
        EXPECT_EQ(picture.Width(), c.ok ? 4 : 0);
    }
    // All five loads report a change, the failed ones included, even where the picture was already
    // empty.
    EXPECT_EQ(changes, 5);

    ASSERT_TRUE(image->Picture()->LoadFromData(png.constData(), static_cast<std::size_t>(png.size())));
    ShowForm();
    const QImage shown = image->Widget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::blue)); // centred: (8 - 4) / 2, (6 - 2) / 2
}

TEST_F(FormFixture, FontsFollowTheParentUntilChanged) {
    auto* panel = Make<TPanel>();
    auto* label = Make<TLabel>(panel);
    // The font height is negative while the pixel size in Qt is positive: -11 here is 11 pixels
    // there.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Widget()->font().pixelSize(), 11);
    EXPECT_EQ(label->Widget()->font().pixelSize(), 11);
    EXPECT_TRUE(label->ParentFont());

    // Changing any part of the font ends the following of the parent, as ParentFont() shows, but
    // starts from the inherited font: the height is still -11.
    label->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
    EXPECT_FALSE(label->ParentFont());
    EXPECT_TRUE(label->Widget()->font().bold());
    EXPECT_TRUE(label->Widget()->font().underline());
    EXPECT_EQ(label->Font()->Height(), -11);
    panel->Font()->SetHeight(-19);
    EXPECT_EQ(label->Widget()->font().pixelSize(), 11); // its own font now
    // Made after the panel's font changed, and with no font of its own it takes the panel's 19
    // pixels at once.
    auto* other = Make<TLabel>(panel);
    EXPECT_EQ(other->Widget()->font().pixelSize(), 19);
    EXPECT_EQ(other->Font()->Height(), -19);
}

TEST_F(FormFixture, ControlColours) {
    auto* edit = Make<TEdit>();
    auto* panel = Make<TPanel>();
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(panel->Color(), clBtnFace);
    const QColor base = edit->Widget()->palette().color(QPalette::Base);
    // Taking the parent's font again must touch the font alone. The background stays the one read
    // before.
    edit->SetParentFont(false);
    edit->SetParentFont(true); // no colour of its own appears
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Base), base);
    // A disabled byte field shows the button face, as the dialog paints it.
    edit->SetEnabled(false);
    edit->SetColor(clBtnFace);
    // Reads the disabled group of the palette, since that is the one a disabled widget is painted
    // with.
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Disabled, QPalette::Base),
              ToQColorForTest(clBtnFace));
    auto* box = Make<TCheckBox>();
    box->SetColor(clRed);
    // The palette colour alone would not show: the widget must also fill its background for the
    // red to be seen.
    EXPECT_TRUE(box->Widget()->autoFillBackground());
    EXPECT_EQ(box->Widget()->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST(Colours, PlainAndSystemColours) {
    // Red sits in the lowest byte and blue in the third, so the three bytes come out in reverse
    // order: 0x12, 0x34, 0x56 give 0x563412. In the same way yellow, red plus green, is 0x00FFFF.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(ColorToRGB(clYellow), 0x00FFFFu);
    EXPECT_EQ(ColorToRGB(0x7F00FF00u), 0x00FF00u); // the high byte of a plain colour is dropped
    // A system colour is resolved from the palette of the running application, so the expected
    // value is read from there and not written as a constant.
    const QColor face = QApplication::palette().color(QPalette::Window);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(face.red(), face.green(), face.blue()));
    EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000u, 0u);
}

TEST(ScreenObject, CursorAndPointer) {
    EXPECT_GT(Screen->Width(), 0);
    EXPECT_GT(Screen->Height(), 0);
    // The cursor is set before a blocking call: it takes effect at once, and nothing that
    // waits for the loop runs meanwhile.
    TForm form(nullptr);
    form.Show();
    int waiting = 0;
    // Two kinds of waiting work, a timer of zero length and a queued call. If setting the cursor
    // ran the loop, at least one of them would have counted by the check below.
    QTimer::singleShot(0, [&] { ++waiting; });
    QMetaObject::invokeMethod(
        qApp, [&] { ++waiting; }, Qt::QueuedConnection);
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crNone);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // One crDefault removes the cursor altogether after two different ones were set, so the calls
    // replace each other and do not pile up.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(waiting, 0);
    // The waiting work was only delayed: both parts run once the loop gets its turn.
    EXPECT_TRUE(ProcessUntil([&] { return waiting == 2; }));

    const TRect square = Rect(100, 100, 263, 263);
    ASSERT_TRUE(ClipCursor(&square));
    // Asks for a point outside the square on both axes. It is pulled to the nearest point inside:
    // x 500 to 262, the last column before 263, and y 20 to 100.
    SetCursorPos(500, 20);
    TPoint p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p, Point(262, 100)); // right and bottom are exclusive
    // Lifts the limit again; it would otherwise hold the pointer for the tests that follow in the
    // same process.
    ClipCursor(nullptr);
    EXPECT_FALSE(GetCursorPos(nullptr));
}
