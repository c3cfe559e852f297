// The standard controls: label, button, check box, radio button, edit, combo box, memo,
// group box and scroll bar.
#pragma once

#include "Controls.h"

#include <memory>

class TForm;
class QComboBox;
class QPlainTextEdit;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// The form a control stands on (the control itself for a form); null when it has none.
TForm* GetParentForm(const TControl* control);

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    // A transparent label shows its parent's background instead of its Color.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    // With AutoSize (the default) the label takes the size of its text; with word wrap
    // only its height follows.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override;
    void ApplyFont() override;
    void BoundsChanged() override;

private:
    void UpdateLabel();
    void AdjustSize();

    AnsiString caption_;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool transparent_ = false;
    bool autoSize_ = true;
    bool adjusting_ = false;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    // Enter in the button's form clicks the default button (unless another button has
    // the focus); Escape clicks the cancel button.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    // Set into the form's ModalResult on every click, before OnClick.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    void Click() override;

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override {}

private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

// Setting Checked from code runs OnClick when the state changes, as a click does.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);

    bool Checked() const;
    void SetChecked(bool checked);

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
};

// The radio buttons of one parent form a group: checking one unchecks the others. OnClick
// runs when the button becomes checked, by a click or from code.
class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* owner);

    bool Checked() const;
    void SetChecked(bool checked);

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
};

enum TEditCharCase : unsigned char { ecNormal, ecUpperCase, ecLowerCase };

// A one-line text field. OnChange runs on every change of the text, by typing or from
// code. MaxLength (0: no limit) counts characters and limits what is typed or pasted;
// a longer text set from code is kept whole, as in the class library.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase charCase);
    // Every character shown as this one; 0 shows the text.
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // In characters.
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    void SelectAll();
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override;

private:
    int maxLength_ = 0;
    TEditCharCase charCase_ = ecNormal;
    char passwordChar_ = 0;
};

enum TComboBoxStyle : unsigned char { csDropDown, csSimple, csDropDownList };

class TComboBox;

// The items of a combo box. Changing them keeps the typed text of an editable box and
// the selected item (none stays none); deleting the selected item leaves none selected.
class TComboBoxStrings : public TStrings {
public:
    explicit TComboBoxStrings(TComboBox* combo) : combo_(combo) {}
    int Count() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& text) override;
    void Insert(int index, const AnsiString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    void CheckIndex(int index, bool insert) const;
    TComboBox* combo_;
};

// OnChange runs when the user picks an item or types in the field; setting ItemIndex,
// Text or the items from code does not run it. OnDropDown runs before the list opens.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;

    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    TStrings* Items() { return items_.get(); }
    int ItemIndex() const;
    // -1 or an index outside the items selects nothing.
    void SetItemIndex(int index);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int rows);
    bool DroppedDown() const;
    void SetDroppedDown(bool dropped);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    void Clear();

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;

    QComboBox* Combo() const;

protected:
    // Text: the typed text of an editable box; the selected item's text of a list (setting
    // it selects the item of that text, letter case ignored, or none).
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override;

private:
    friend class TComboBoxStrings;
    std::unique_ptr<TComboBoxStrings> items_;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    int maxLength_ = 0;
};

enum TScrollStyle : unsigned char { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo;

// The lines of a memo, one line per paragraph of its text. Each change is one edit of the
// text; between BeginUpdate and EndUpdate all of them are one, which the editor lays out and
// reports (OnChange) once, at EndUpdate, where the caret then follows the last line inserted.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TMemo* memo);
    ~TMemoStrings() override;
    int Count() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& text) override;
    void Insert(int index, const AnsiString& text) override;
    void Delete(int index) override;
    void Clear() override;
    // One replacement of the whole text.
    void Assign(const TStrings* source) override;

protected:
    void SetUpdateState(bool updating) override;

private:
    struct TUpdate;
    void CheckIndex(int index, bool insert) const;
    // Runs a replacement of the whole text outside an update's edit, which it would end.
    template <class F> void Replacing(F&& replace);
    TMemo* memo_;
    std::unique_ptr<TUpdate> update_;
};

// A multi-line text field. Its lines end with CR LF in Text.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    TStrings* Lines() { return lines_.get(); }
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length < 0 ? 0 : length; }
    // Caret position in characters from the start of the text, each line break counting
    // two (CR LF); beyond the end puts it at the end.
    int SelStart() const;
    void SetSelStart(int start);
    // Scrolls the view by whole lines (positive: towards the end).
    void LineScroll(int lines);
    // Scrolls the caret into view.
    void ScrollCaret();
    // Index of the first line in view.
    int TopLine() const;
    void Clear();

    TNotifyEvent OnChange;

    QPlainTextEdit* Editor() const;

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override;

private:
    friend class TMemoStrings;
    std::unique_ptr<TMemoStrings> lines_;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
    int maxLength_ = 0;
    // An empty text holds no line, or one empty line after Add("").
    bool oneEmptyLine_ = false;
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);
    TRect AlignRect() const override;

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
};

enum TScrollBarKind : unsigned char { sbHorizontal, sbVertical };

// OnChange runs whenever Position changes, by the user or from code (a new Min or Max
// that moves it included).
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int Min() const;
    void SetMin(int value);
    int Max() const;
    void SetMax(int value);
    int Position() const;
    void SetPosition(int value);
    void SetParams(int position, int min, int max);
    int SmallChange() const;
    void SetSmallChange(int value);
    int LargeChange() const;
    void SetLargeChange(int value);

    TNotifyEvent OnChange;

private:
    TScrollBarKind kind_ = sbHorizontal;
};
