// The user-command dialog driven through its controls, and its opening from the main
// window's user-command buttons.
#include "EditCustomCommandUnit.h"
#include "OrbitonTestAccess.h"
#include "UiTestSupport.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Size comes from the number of bytes listed, which may not exceed CustomCommandMaxBytes. A test
// that wants a Size at odds with its bytes changes it afterwards.
TCustomCommand MakeCommand(const char* caption, TCustomCommandType type, std::initializer_list<int> bytes,
                           int preset) {
    TCustomCommand command;
    command.Caption = caption;
    command.Type = type;
    command.Size = static_cast<std::uint8_t>(bytes.size());
    int i = 0;
    for (int b : bytes)
        command.Bytes[i++] = static_cast<std::uint8_t>(b);
    command.PresetID = static_cast<std::uint8_t>(preset);
    return command;
}

// Compares the whole byte array and not only the first Size entries, so a value left behind after
// the count was lowered makes two commands differ.
bool SameCommand(const TCustomCommand& a, const TCustomCommand& b) {
    return a.Caption == b.Caption && a.Type == b.Type && a.Size == b.Size && a.PresetID == b.PresetID &&
           std::equal(a.Bytes, a.Bytes + CustomCommandMaxBytes, b.Bytes);
}

// Each test gets a new dialog and drives it through Run, which opens it on a command and carries
// out the given actions while it is modal. The actions use real key presses and clicks, so the
// dialog's own handlers do the work, and the test then looks at the command that came back.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        dialog = new TFormEditCustomCommand(Application);
        dialog->AfterConstruction();
    }
    void TearDown() override { dialog->Free(); }

    // Counts from 0 while the controls are numbered from 1: Byte(0) is Edit1 and Byte(11) is
    // Edit12. ByteLabel follows the same rule.
    TEdit* Byte(int i) { return dynamic_cast<TEdit*>(dialog->FindComponent("Edit" + IntToStr(i + 1))); }
    TLabel* ByteLabel(int i) {
        return dynamic_cast<TLabel*>(dialog->FindComponent("Label" + IntToStr(i + 1)));
    }

    // Opens the dialog on command; user acts inside the modal loop and ends it.
    bool Run(TCustomCommand& command, std::function<void()> user) {
        bool ran = false;
        // Registered before Execute, which does not return until the dialog closes. The references
        // captured here stay valid because Run waits for it.
        WhenModalShown([&](QWidget*) {
            ran = true;
            user();
            // If the actions ended without closing the dialog, the modal loop would go on for
            // good. Cancelling turns that into a failed test.
            if (dialog->ModalResult() == mrNone) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->SetModalResult(mrCancel);
            }
        });
        const bool result = dialog->Execute(command);
        // Catches a dialog that never appeared, in which case none of the checks inside the
        // actions would have run.
        EXPECT_TRUE(ran);
        return result;
    }

    void Type(TControl* control, const char* text) { QTest::keyClicks(control->Widget(), text); }
    void Key(TControl* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(control->Widget(), key, modifiers);
    }
    void Ok() { Click(dialog->ButtonOk); }
    // Moves the count as the user does, with the arrow buttons at the scroll bar's ends.
    void MoveCount(int steps) {
        QWidget* bar = dialog->ScrollBarCommandSize->Widget();
        // Three pixels in from an end lies on the arrow button there, and each click on it moves
        // the count by one. A negative steps uses the left end.
        const QPoint arrow(steps > 0 ? bar->width() - 3 : 3, bar->height() / 2);
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, arrow);
    }
    // Steps with the arrow keys instead of setting the index, so that the change handler which
    // swaps the panels runs as it does for a user.
    void ChooseKind(int index) {
        while (dialog->ComboBoxStandardCommand->ItemIndex() < index)
            Key(dialog->ComboBoxStandardCommand, Qt::Key_Down);
        while (dialog->ComboBoxStandardCommand->ItemIndex() > index)
            Key(dialog->ComboBoxStandardCommand, Qt::Key_Up);
    }
    // texts gives the leading fields, and those after it must read "00". The number of enabled
    // fields is checked in four places that have to agree: the fields, their labels, the count
    // shown and the scroll bar.
    void ExpectBytes(const std::vector<std::string>& texts, int enabled) {
        for (int i = 0; i < CustomCommandMaxBytes; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Byte(i)->Text(), i < static_cast<int>(texts.size()) ? texts[i] : "00");
            EXPECT_EQ(Byte(i)->Enabled(), i < enabled);
            EXPECT_EQ(Byte(i)->Color(), i < enabled ? clWindow : clBtnFace);
            EXPECT_EQ(ByteLabel(i)->Enabled(), i < enabled);
        }
        EXPECT_EQ(dialog->LabelCommandSizeValue->Caption(), IntToStr(enabled));
        EXPECT_EQ(dialog->ScrollBarCommandSize->Position(), enabled);
    }

    TFormEditCustomCommand* dialog = nullptr;
};

TEST_F(Dialog, ItsControlsAfterConstruction) {
    EXPECT_EQ(dialog->Caption(), "Edycja komendy");
    EXPECT_EQ(dialog->ClientWidth(), 304);
    EXPECT_EQ(dialog->ClientHeight(), 189);
    EXPECT_EQ(dialog->BorderStyle(), bsToolWindow);
    EXPECT_TRUE(dialog->BorderIcons().Empty());
    EXPECT_EQ(dialog->Position(), poMainFormCenter);
    const struct {
        TControl* Control;
        const char* Text;
    } texts[] = {
        {dialog->LabelCustomCommandName, "Nazwa:"},
        {dialog->LabelUserCommand, "Komenda predefiniowana:"},
        {dialog->LabelNumber, "Numer:"},
        {dialog->LabelCommandLabel, "Komenda:"},
        {dialog->LabelCommandSizeLabel, "Rozmiar komendy:"},
        {dialog->LabelCommandSizeValue, "12"},
        {dialog->ButtonOk, "OK"},
        {dialog->ButtonCancel, "Anuluj"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.Control->Caption(), t.Text) << t.Control->Name();
    EXPECT_TRUE(dialog->ButtonOk->Default());
    EXPECT_TRUE(dialog->ButtonCancel->Cancel());
    EXPECT_EQ(dialog->EditCustomCommandName->MaxLength(), 25);

    TStrings* kinds = dialog->ComboBoxStandardCommand->Items();
    ASSERT_EQ(kinds->Count(), 4);
    EXPECT_EQ(kinds->Text(), "Komenda użytkownika\r\nPreset: idź\r\nPreset: ustaw\r\nPreset: wyczyść\r\n");
    EXPECT_EQ(dialog->ComboBoxStandardCommand->Style(), csDropDownList);
    EXPECT_EQ(dialog->ComboBoxStandardCommand->DropDownCount(), 20);
    TStrings* presets = dialog->ComboBoxPresetNumber->Items();
    // One entry for each value a byte can take, so the index in the list is the preset number
    // itself. Other tests rely on that.
    ASSERT_EQ(presets->Count(), 256);
    // Numbers are padded to six characters: five blanks before 0, three before 171. They line up
    // only in a font of fixed width, which is why the font is checked below.
    EXPECT_EQ(presets->Get(0), "     0 - 0x00");
    EXPECT_EQ(presets->Get(5), "     5 - 0x05");
    EXPECT_EQ(presets->Get(171), "   171 - 0xAB");
    EXPECT_EQ(presets->Get(255), "   255 - 0xFF");
    EXPECT_EQ(dialog->ComboBoxPresetNumber->Style(), csDropDownList);
    EXPECT_EQ(dialog->ComboBoxPresetNumber->DropDownCount(), 16);
    EXPECT_EQ(dialog->ComboBoxPresetNumber->Font()->Name(), "Courier New");

    for (int i = 0; i < CustomCommandMaxBytes; ++i) {
        // The Tag is the position in the byte array, from 0, while the label shows the user a
        // number from 1.
        EXPECT_EQ(Byte(i)->Tag(), i);
        EXPECT_EQ(ByteLabel(i)->Tag(), i);
        EXPECT_EQ(ByteLabel(i)->Caption(), IntToStr(i + 1));
        EXPECT_EQ(Byte(i)->MaxLength(), 2);
        EXPECT_EQ(Byte(i)->CharCase(), ecUpperCase);
        EXPECT_EQ(Byte(i)->Parent(), dialog->PanelUserCommand);
    }
    // The two panels cover the same place, so only one of them may be visible at a time.
    EXPECT_EQ(dialog->PanelStandardCommand->BoundsRect(), dialog->PanelUserCommand->BoundsRect());
    EXPECT_TRUE(dialog->DoubleBuffered());
}

TEST_F(Dialog, TheTabKeyGoesFromTheNameThroughTheBytesToTheButtons) {
    // An empty command opens with all twelve fields enabled. With fewer bytes the Tab key would
    // pass over the disabled fields and the order below would not fit.
    TCustomCommand command = MakeCommand("Tab", ctUserCommand, {}, 0);
    Run(command, [&] {
        std::vector<TWinControl*> order = {dialog->ComboBoxStandardCommand};
        for (int i = 0; i < CustomCommandMaxBytes; ++i)
            order.push_back(Byte(i));
        // The count is reached and moved from the keyboard too.
        order.push_back(dialog->ScrollBarCommandSize);
        order.push_back(dialog->ButtonOk);
        order.push_back(dialog->ButtonCancel);
        // The window takes the keyboard when the desktop activates it, a moment after it shows.
        ASSERT_TRUE(ProcessUntil([&] { return dialog->EditCustomCommandName->Focused(); }, 10000));
        for (TWinControl* next : order) {
            // The key goes to whatever has the focus and not to a chosen control, so a wrong turn
            // shows at once.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(next->Focused()) << next->Name();
            if (next == dialog->ScrollBarCommandSize) {
                // Left lowers the count to 11 and shuts the last field; Right brings it back, so
                // the dialog is as it was before the next Tab.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
                EXPECT_EQ(dialog->LabelCommandSizeValue->Caption(), "11");
                EXPECT_FALSE(Byte(11)->Enabled());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                EXPECT_EQ(dialog->LabelCommandSizeValue->Caption(), "12");
            }
        }
        Click(dialog->ButtonCancel);
    });
}

// A Size of 0 is shown as twelve fields, and confirming stores Size 12 with zeros. Preset 7
// survives although its panel was hidden all along.
TEST_F(Dialog, AnEmptyCommandOpensWithTwelveFieldsAndIsStoredWithTwelveZeros) {
    TCustomCommand command = MakeCommand("Zero", ctUserCommand, {}, 7);
    const bool ok = Run(command, [&] {
        ExpectBytes({}, 12);
        EXPECT_TRUE(dialog->PanelUserCommand->Visible());
        EXPECT_FALSE(dialog->PanelStandardCommand->Visible());
        EXPECT_EQ(dialog->EditCustomCommandName->Text(), "Zero");
        EXPECT_TRUE(ProcessUntil([&] { return dialog->EditCustomCommandName->Focused(); }, 10000))
            << "the caption field has the focus";
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(
        SameCommand(command, MakeCommand("Zero", ctUserCommand, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7)));
}

TEST_F(Dialog, TheCountDisablesClearsAndEnablesTheFields) {
    TCustomCommand command = MakeCommand("Raw", ctUserCommand, {0x81, 0x01, 0x60}, 1);
    const bool ok = Run(command, [&] {
        ExpectBytes({"81", "01", "60"}, 3);
        MoveCount(2);
        ExpectBytes({"81", "01", "60", "00", "00"}, 5);
        // What a field held before it dropped out is gone.
        Byte(4)->SelectAll();
        Type(Byte(4), "7e");
        EXPECT_EQ(Byte(4)->Text(), "7E");
        // From 5 down to 2: the fields holding 60, 00 and 7E drop out and are cleared.
        MoveCount(-3);
        ExpectBytes({"81", "01"}, 2);
        // The same fields come back as "00" and not with their old contents.
        MoveCount(3);
        ExpectBytes({"81", "01", "00", "00", "00"}, 5);
        Byte(3)->SelectAll();
        // A single digit is enough: "A" is stored as 0x0A.
        Type(Byte(3), "A");
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(SameCommand(command, MakeCommand("Raw", ctUserCommand, {0x81, 0x01, 0x00, 0x0A, 0x00}, 1)));
}

TEST_F(Dialog, TheKeyFilterLetsOnlyHexDigitsAndBackspaceThrough) {
    TCustomCommand command = MakeCommand("", ctUserCommand, {0x12}, 0);
    const bool ok = Run(command, [&] {
        TEdit* field = Byte(0);
        field->SetFocus();
        // Puts the caret behind the 2 of "12", so Backspace leaves "1" and the field has room for
        // one more character.
        Key(field, Qt::Key_End);
        Key(field, Qt::Key_Backspace);
        EXPECT_EQ(field->Text(), "1");
        // A letter beyond F, signs, blanks and the clipboard shortcuts are dropped.
        Type(field, "g- ");
        Key(field, Qt::Key_V, Qt::ControlModifier);
        Key(field, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(field->Text(), "1");
        Type(field, "b");
        EXPECT_EQ(field->Text(), "1B") << "typed in upper case";
        Type(field, "c");
        EXPECT_EQ(field->Text(), "1B") << "at most two characters";
        // The name is no hex field: anything goes, up to 25 characters.
        Type(dialog->EditCustomCommandName, "Zoom g- 1234567890abcdefghijkl");
        // The eight characters of "Zoom g- " and seventeen more make the limit of 25; the rest of
        // the typing is dropped.
        EXPECT_EQ(dialog->EditCustomCommandName->Text(), "Zoom g- 1234567890abcdefg");
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(command.Caption, "Zoom g- 1234567890abcdefg");
    EXPECT_EQ(command.Size, 1);
    EXPECT_EQ(command.Bytes[0], 0x1B);
}

TEST_F(Dialog, AnEmptiedOrPastedFieldStoresZero) {
    TCustomCommand command = MakeCommand("", ctUserCommand, {0x55, 0x66}, 0);
    const bool ok = Run(command, [&] {
        // SetText goes past the key filter, which sees only typed keys. The field can thus hold
        // text that is no hex number, and storing has to cope with it.
        Byte(0)->SetText("");
        Byte(1)->SetText("x!"); // what a paste through the context menu can leave
        Ok();
    });
    ASSERT_TRUE(ok);
    // The count is unaffected: both fields still belong to the command and each contributes a
    // zero.
    EXPECT_EQ(command.Size, 2);
    EXPECT_EQ(command.Bytes[0], 0);
    EXPECT_EQ(command.Bytes[1], 0);
}

TEST_F(Dialog, ThePanelFollowsTheKindAndEveryFieldIsStoredWhateverTheKind) {
    TCustomCommand command = MakeCommand("P", ctUserCommand, {0xA0, 0xB1}, 3);
    const bool ok = Run(command, [&] {
        // Index 0 is the raw command; the other kinds in the list are presets and swap the panel.
        // Going back to 0 must find the bytes untouched.
        ChooseKind(2);
        EXPECT_FALSE(dialog->PanelUserCommand->Visible());
        EXPECT_TRUE(dialog->PanelStandardCommand->Visible());
        ChooseKind(0);
        EXPECT_TRUE(dialog->PanelUserCommand->Visible());
        ExpectBytes({"A0", "B1"}, 2);
        ChooseKind(1);
        EXPECT_EQ(dialog->ComboBoxPresetNumber->ItemIndex(), 3);
        // One step down from preset 3 selects 4, the number expected in the stored command.
        Key(dialog->ComboBoxPresetNumber, Qt::Key_Down);
        Ok();
    });
    ASSERT_TRUE(ok);
    // The bytes come back in the record although the preset panel was showing when OK was pressed.
    EXPECT_TRUE(SameCommand(command, MakeCommand("P", ctGotoPreset, {0xA0, 0xB1}, 4)));
}

// The list knows kinds 0 to 3, so 9 selects nothing and the index is -1. Stored in one byte that
// becomes 255, so the original 9 is not kept. With no selection the preset panel shows, since only
// index 0 brings up the byte fields.
TEST_F(Dialog, AStoredKindOutsideTheListOpensWithNoneAndIsStoredAs255) {
    TCustomCommand command = MakeCommand("Odd", 9, {0x01}, 200);
    const bool ok = Run(command, [&] {
        EXPECT_EQ(dialog->ComboBoxStandardCommand->ItemIndex(), -1);
        EXPECT_TRUE(dialog->PanelStandardCommand->Visible());
        EXPECT_FALSE(dialog->PanelUserCommand->Visible());
        EXPECT_EQ(dialog->ComboBoxPresetNumber->ItemIndex(), 200);
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(command.Type, 255);
    EXPECT_EQ(command.PresetID, 200);
}

TEST_F(Dialog, ACountBeyondTwelveFromAHandEditedFileIsShownAsTwelve) {
    TCustomCommand command = MakeCommand("Big", ctUserCommand, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0);
    // Set after MakeCommand, which would have taken 12 from the list. The byte array has no more
    // than twelve entries, so a count of 200 must be limited before the fields are filled.
    command.Size = 200;
    const bool ok = Run(command, [&] {
        ExpectBytes({"01", "02", "03", "04", "05", "06", "07", "08", "09", "0A", "0B", "0C"}, 12);
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(command.Size, 12);
}

TEST_F(Dialog, CancelEscapeAndTheEnterKey) {
    // Name, kind and count all differ from what the actions below choose, so any value that leaks
    // out on cancelling is seen.
    const TCustomCommand original = MakeCommand("Keep", ctSetPreset, {0x10, 0x20, 0x30}, 9);
    const struct {
        const char* Way;
        bool Stored;
    } ways[] = {{"cancel", false}, {"escape", false}, {"enter", true}};
    // Escape and Enter are pressed in the name field, not on a button. They work through the
    // Cancel and Default properties of the two buttons.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        TCustomCommand command = original;
        const bool ok = Run(command, [&] {
            dialog->EditCustomCommandName->SelectAll();
            Type(dialog->EditCustomCommandName, "Changed");
            ChooseKind(0);
            MoveCount(-1);
            const std::string w = way.Way;
            if (w == "cancel")
                Click(dialog->ButtonCancel);
            else
                Key(dialog->EditCustomCommandName, w == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        });
        EXPECT_EQ(ok, way.Stored);
        if (way.Stored) {
            // The count went from 3 to 2, so the third byte must be stored as zero; SameCommand
            // looks beyond Size and would notice a leftover 0x30.
            EXPECT_TRUE(SameCommand(command, MakeCommand("Changed", ctUserCommand, {0x10, 0x20}, 9)));
        } else {
            EXPECT_TRUE(SameCommand(command, original));
        }
    }
}

// Both edits use the same dialog object, as the program does. The first leaves two fields shut,
// another kind chosen and another preset behind, and opening the second must overwrite all of it.
TEST_F(Dialog, NothingOfOneEditLeaksIntoTheNext) {
    TCustomCommand first = MakeCommand("First", ctUserCommand, {0xAA, 0xBB, 0xCC, 0xDD}, 5);
    Run(first, [&] {
        MoveCount(-2);
        ChooseKind(3);
        Click(dialog->ButtonCancel);
    });
    TCustomCommand second = MakeCommand("Second", ctUserCommand, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 6);
    const bool ok = Run(second, [&] {
        EXPECT_EQ(dialog->EditCustomCommandName->Text(), "Second");
        ExpectBytes({"01", "02", "03", "04", "05", "06"}, 6);
        EXPECT_TRUE(dialog->PanelUserCommand->Visible());
        EXPECT_EQ(dialog->ComboBoxPresetNumber->ItemIndex(), 6);
        Ok();
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(SameCommand(second, MakeCommand("Second", ctUserCommand, {1, 2, 3, 4, 5, 6}, 6)));
}

// A right click on a user-command button edits its command, also with the link closed.
TEST(UserCommandButtons, ARightClickOpensTheDialogAndOkStoresRecordAndCaption) {
    // The main window finds the dialog through the global FormEditCustomCommand, so that has to be
    // created before the first right click.
    EnsureApplication();
    auto* form = new TFormOrbiton(Application);
    form->AfterConstruction();
    LoadSettingsAsAtStart(form);
    FormEditCustomCommand = new TFormEditCustomCommand(Application);
    FormEditCustomCommand->AfterConstruction();
    form->Show();
    ASSERT_FALSE(form->CheckBoxConnect->Checked());

    TButton* button = form->ButtonCustomCommand5;
    // A right click never runs the command.
    int runs = 0;
    // Replaces the button's real action with a counter, so a click can be noticed while the link
    // is closed.
    button->OnClick = [&](TObject*) { ++runs; };
    // A reference into the form's own records, at the index that matches the button's number. What
    // the dialog stores is seen here without fetching it again.
    TCustomCommand& stored = TFormOrbitonTest::CustomCommands(form)[5];
    stored.Caption = "Before";
    button->SetCaption("Before");
    // Cancelling comes first, so the second edit must find "Before" again, which also proves that
    // nothing was stored.
    const struct {
        bool Confirm;
        const char* Caption;
    } edits[] = {{false, "Before"}, {true, "After"}};
    for (const auto& edit : edits) {
        bool opened = false;
        WhenModalShown([&](QWidget*) {
            opened = true;
            TFormEditCustomCommand* d = FormEditCustomCommand;
            EXPECT_EQ(d->EditCustomCommandName->Text(), "Before");
            d->EditCustomCommandName->SelectAll();
            QTest::keyClicks(d->EditCustomCommandName->Widget(), "After");
            Click(edit.Confirm ? static_cast<TControl*>(d->ButtonOk) : d->ButtonCancel);
        });
        // Returns only after the dialog has closed, so the results can be checked straight away.
        PressRight(button);
        EXPECT_TRUE(opened);
        EXPECT_EQ(stored.Caption, edit.Caption);
        EXPECT_EQ(button->Caption(), edit.Caption);
    }
    EXPECT_EQ(runs, 0);
    // The left button runs the command instead; it never opens the dialog.
    bool opened = false;
    WhenModalShown(
        [&](QWidget*) {
            opened = true;
            // Runs only if the dialog does open by mistake; closing it lets the test report that
            // and not hang.
            Click(FormEditCustomCommand->ButtonCancel);
        },
        300);
    Click(button);
    // Gives a dialog that opens late the time to show before opened is checked.
    Pump(500);
    EXPECT_FALSE(opened);
    EXPECT_EQ(runs, 1);
    FormEditCustomCommand->Free();
    // The global outlives this test, so it must not keep pointing at the freed dialog.
    FormEditCustomCommand = nullptr;
    form->Free();
}

} // namespace
