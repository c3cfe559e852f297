/*
 * Puts the class library's labels, buttons, edits, lists, memos, group boxes and scroll bars on Qt
 * widgets. A control's constructor creates its widget, hands it to SetWidget and sets the starting
 * state; later calls work on that widget through Widget(). User input arrives as a Qt signal,
 * passes through Guarded and ends in Click, OnChange or OnDropDown. Where a setter runs under
 * FromCode or TFromCode, an exception of such a handler waits until the setter has finished and
 * then reaches its caller. The items of a combo box and the lines of a memo are string lists that
 * work straight on the widget's contents. TMemo and TMemoStrings share oneEmptyLine_, which must
 * be kept right whenever the text is replaced.
 */
#include "StdCtrls.h"

#include "Forms.h"
#include "FormsQt.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <strings.h>

// Climbs the Parent chain to the outermost control. The result is null for a null control and also
// when that outermost control is not a form, as with a control that has no parent yet, so callers
// have to test it.
TForm* GetParentForm(const TControl* control) {
    const TControl* top = control;
    while (top != nullptr && top->Parent() != nullptr)
        top = top->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

namespace {

// Overriding showPopup catches both ways of opening the list, the user's click and SetDroppedDown.
// Guarded swallows nothing for good: it hands the exception on and returns, so the list opens even
// when OnDropDown throws.
class TQtComboBox : public QComboBox {
public:
    explicit TQtComboBox(TComboBox* owner) : owner_(owner) {}
    void showPopup() override {
        // The handler may refill the items; the list opens with what it leaves.
        Guarded([this] { Fire(owner_->OnDropDown, static_cast<TObject*>(owner_)); });
        QComboBox::showPopup();
    }

private:
    TComboBox* owner_;
};

// Letter case and length of an edit's text: the case is turned as the text is typed, pasted
// or set; a text longer than the limit cannot be typed or pasted, while one set from code
// stays whole, as in the class library.
class TEditValidator : public QValidator {
public:
    explicit TEditValidator(QObject* parent) : QValidator(parent) {}
    // Rewrites input in place, which is how the line edit gets the turned text. Invalid makes Qt
    // refuse the user's edit. With maxLength 3, "abc" is accepted and "abcd" is refused; a
    // maxLength of 0 means no limit.
    State validate(QString& input, int&) const override {
        if (charCase == ecUpperCase)
            input = input.toUpper();
        else if (charCase == ecLowerCase)
            input = input.toLower();
        if (maxLength > 0 && input.size() > maxLength)
            return Invalid;
        return Acceptable;
    }

    TEditCharCase charCase = ecNormal;
    int maxLength = 0;
};

// Valid just for the widget of a TEdit, whose constructor installs a TEditValidator; neither
// static cast is checked. The const_cast is needed because QLineEdit hands its validator out as
// const, while the setters must change its fields.
TEditValidator* ValidatorOf(QWidget* widget) {
    return const_cast<TEditValidator*>(
        static_cast<const TEditValidator*>(static_cast<QLineEdit*>(widget)->validator()));
}

Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

Qt::Alignment VerticalAlignment(TTextLayout layout) {
    switch (layout) {
    case tlCenter:
        return Qt::AlignVCenter;
    case tlBottom:
        return Qt::AlignBottom;
    default:
        return Qt::AlignTop;
    }
}

// Base is the palette role that text entry widgets use for their background. Starting from the
// widget's own palette keeps its other roles as they are.
void SetBaseColor(QWidget* widget, TColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    widget->setPalette(palette);
}

} // namespace

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    auto* label = new QLabel;
    // Without this Qt would guess the format and could render a caption such as "<b>x</b>" as
    // markup instead of showing its characters.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    SetWidget(label);
    // QLabel has no clicked signal to connect to, unlike the push button below.
    SetClickByRelease(true);
    UpdateLabel();
}

AnsiString TLabel::GetTextValue() const {
    return caption_;
}

void TLabel::SetTextValue(const AnsiString& text) {
    caption_ = text;
    static_cast<QLabel*>(Widget())->setText(ToQt(text));
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    UpdateLabel();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    UpdateLabel();
}

void TLabel::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    UpdateLabel();
    AdjustSize();
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    ApplyColor();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::UpdateLabel() {
    auto* label = static_cast<QLabel*>(Widget());
    label->setAlignment(HorizontalAlignment(alignment_) | VerticalAlignment(layout_));
    label->setWordWrap(wordWrap_);
}

// A transparent label leaves its background unfilled, so what lies behind it shows. SetTransparent
// comes back here, so turning transparency off applies the colour again.
void TLabel::ApplyColor() {
    QWidget* widget = Widget();
    if (transparent_) {
        widget->setAutoFillBackground(false);
        return;
    }
    TControl::ApplyColor();
}

void TLabel::ApplyFont() {
    TControl::ApplyFont();
    AdjustSize();
}

// With word wrap a new width means a new height, so the label is measured again. Without wrap the
// size follows from the text and font alone.
void TLabel::BoundsChanged() {
    if (wordWrap_)
        AdjustSize();
}

// Fits the label to its text. A wrapped label keeps its width and changes its height; an unwrapped
// one takes the size of its text. adjusting_ ends the recursion when SetBounds leads back here
// through BoundsChanged.
void TLabel::AdjustSize() {
    if (!autoSize_ || adjusting_)
        return;
    adjusting_ = true;
    auto* label = static_cast<QLabel*>(Widget());
    if (wordWrap_) {
        // heightForWidth can answer -1 for no preference, which the max below turns into 0; the
        // width passed in is at least 1.
        const int height = label->heightForWidth(std::max(1, Width()));
        SetBounds(Left(), Top(), Width(), std::max(0, height));
    } else {
        // An empty caption gives width 0 but still the height of one text line, so the label does
        // not collapse vertically.
        const QSize size = caption_.empty() ? QSize(0, label->fontMetrics().height()) : label->sizeHint();
        // A right-aligned label keeps its right edge.
        const int left = alignment_ == taRightJustify ? Left() + Width() - size.width() : Left();
        // Example for a right-aligned label: with Left 100 and Width 50, a text now 30 wide gives
        // left 120, and the right edge stays at 150.
        SetBounds(left, Top(), size.width(), size.height());
    }
    adjusting_ = false;
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    auto* button = new QPushButton;
    // Keeps Qt from making a button the default one by itself when it gets the focus; the mark is
    // set through SetDefault.
    button->setAutoDefault(false);
    SetWidget(button);
    SetBounds(0, 0, 75, 25);
    // The button is also the context object of the connection, so the connection ends with the
    // widget. Guarded keeps an exception of Click out of Qt's frames.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Guarded([this] { Click(); }); });
}

AnsiString TButton::GetTextValue() const {
    return FromQt(static_cast<QPushButton*>(Widget())->text());
}

void TButton::SetTextValue(const AnsiString& text) {
    static_cast<QPushButton*>(Widget())->setText(ToQt(text));
}

void TButton::SetDefault(bool value) {
    default_ = value;
    static_cast<QPushButton*>(Widget())->setDefault(value);
}

// The form gets the modal result before the inherited Click runs, so code run by that Click can
// still change it, for example back to mrNone to keep a modal form open. A button whose own result
// is mrNone passes that on as well.
void TButton::Click() {
    if (TForm* form = GetParentForm(this))
        form->SetModalResult(modalResult_);
    TControl::Click();
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    auto* box = new QCheckBox;
    SetWidget(box);
    SetBounds(0, 0, 97, 17);
    // toggled, unlike clicked, is also emitted when code changes the state, so SetChecked leads to
    // Click too. Setting the state the box already has emits nothing.
    QObject::connect(box, &QCheckBox::toggled, box, [this](bool) { Guarded([this] { Click(); }); });
}

bool TCheckBox::Checked() const {
    return static_cast<QCheckBox*>(Widget())->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    FromCode([&] { static_cast<QCheckBox*>(Widget())->setChecked(checked); });
}

AnsiString TCheckBox::GetTextValue() const {
    return FromQt(static_cast<QCheckBox*>(Widget())->text());
}

void TCheckBox::SetTextValue(const AnsiString& text) {
    static_cast<QCheckBox*>(Widget())->setText(ToQt(text));
}

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
    auto* button = new QRadioButton;
    button->setAutoExclusive(true);
    SetWidget(button);
    SetBounds(0, 0, 113, 17);
    // When the user picks another button of the group, Qt toggles two buttons. The test lets just
    // the one that became checked run Click.
    QObject::connect(button, &QRadioButton::toggled, button, [this](bool checked) {
        if (checked)
            Guarded([this] { Click(); });
    });
}

bool TRadioButton::Checked() const {
    return static_cast<QRadioButton*>(Widget())->isChecked();
}

// Checking runs Click through the toggled signal, hence FromCode. Clearing runs no Click, because
// the slot ignores toggled(false).
void TRadioButton::SetChecked(bool checked) {
    auto* button = static_cast<QRadioButton*>(Widget());
    if (checked == button->isChecked())
        return;
    if (checked) {
        FromCode([&] { button->setChecked(true); });
        return;
    }
    // Qt keeps the checked button of a group checked; the class library lets code clear it.
    button->setAutoExclusive(false);
    // Works only while autoExclusive is off; it is turned on again afterwards so that the group
    // goes on excluding the user's choices.
    button->setChecked(false);
    button->setAutoExclusive(true);
}

AnsiString TRadioButton::GetTextValue() const {
    return FromQt(static_cast<QRadioButton*>(Widget())->text());
}

void TRadioButton::SetTextValue(const AnsiString& text) {
    static_cast<QRadioButton*>(Widget())->setText(ToQt(text));
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
    auto* edit = new QLineEdit;
    // The edit is the validator's parent and deletes it; QLineEdit does not take ownership of a
    // validator by itself.
    edit->setValidator(new TEditValidator(edit));
    SetWidget(edit);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 121, 21);
    // textChanged covers typed text and text set from code alike, so OnChange runs for both.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [this](const QString&) { Guarded([this] { Fire(OnChange, this); }); });
}

AnsiString TEdit::GetTextValue() const {
    return FromQt(static_cast<QLineEdit*>(Widget())->text());
}

// Turns the case itself instead of leaving it to the validator, because Qt takes over the
// validator's rewritten text just for input it accepts, and a text set from code may be longer
// than the limit.
void TEdit::SetTextValue(const AnsiString& text) {
    QString value = ToQt(text);
    if (charCase_ == ecUpperCase)
        value = value.toUpper();
    else if (charCase_ == ecLowerCase)
        value = value.toLower();
    static_cast<QLineEdit*>(Widget())->setText(value);
}

// A negative length counts as 0, no limit. The limit goes to the validator and not to
// QLineEdit::setMaxLength, which would cut a longer text already in the edit.
void TEdit::SetMaxLength(int length) {
    maxLength_ = std::max(0, length);
    ValidatorOf(Widget())->maxLength = maxLength_;
}

void TEdit::SetCharCase(TEditCharCase charCase) {
    charCase_ = charCase;
    ValidatorOf(Widget())->charCase = charCase;
    // Sets the present text again so that it takes the new case: "Abc" becomes "ABC" under
    // ecUpperCase, and OnChange runs because the text changed. Going back to ecNormal leaves the
    // text as it is; the earlier case is not recovered.
    if (charCase != ecNormal)
        FromCode([this] { SetTextValue(GetTextValue()); });
}

// A character of 0 shows the text plainly and also removes the style sheet, so no earlier mask
// character lingers.
void TEdit::SetPasswordChar(char c) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    passwordChar_ = c;
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyleSheet(QString());
        return;
    }
    edit->setEchoMode(QLineEdit::Password);
    // The style property takes the character's code as a number, so '*' is written as 42. The cast
    // through unsigned char keeps codes above 127 from becoming negative where char is signed.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                            .arg(static_cast<int>(static_cast<unsigned char>(c))));
}

bool TEdit::ReadOnly() const {
    return static_cast<QLineEdit*>(Widget())->isReadOnly();
}
void TEdit::SetReadOnly(bool readOnly) {
    static_cast<QLineEdit*>(Widget())->setReadOnly(readOnly);
}
// With a selection the caret may stand at either end, so the start is asked for separately.
// Characters 2 to 5 selected with the caret at 5 give 2.
int TEdit::SelStart() const {
    auto* edit = static_cast<QLineEdit*>(Widget());
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}
// Moving the caret drops the selection, so callers that set both must set SelStart first and
// SelLength after it.
void TEdit::SetSelStart(int start) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    edit->setCursorPosition(std::clamp(start, 0, static_cast<int>(edit->text().size())));
}
int TEdit::SelLength() const {
    return static_cast<int>(static_cast<QLineEdit*>(Widget())->selectedText().size());
}
// Selects from the present SelStart and clamps to what is left of the text. In a text of 10
// characters with start 7, a length of 9 becomes 3.
void TEdit::SetSelLength(int length) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    const int start = SelStart();
    edit->setSelection(start, std::clamp(length, 0, static_cast<int>(edit->text().size()) - start));
}
void TEdit::ApplyColor() {
    if (ColorSet())
        SetBaseColor(Widget(), Color());
}
void TEdit::SelectAll() {
    static_cast<QLineEdit*>(Widget())->selectAll();
}

// ---- TComboBox and its items

namespace {

// Keeps the selection and the typed text of a combo box across a change of its items.
class TComboKeeper {
public:
    // Records the state before the change and blocks the combo box's signals for the keeper's
    // lifetime, so neither the change nor the restoring is reported. It must therefore be made
    // before the items are touched.
    explicit TComboKeeper(QComboBox* combo)
        : combo_(combo), blocker_(combo), index_(combo->currentIndex()),
          text_(combo->isEditable() ? combo->currentText() : QString()) {}
    // This body runs before blocker_ is destroyed, so the restoring is still silent. An index past
    // the end of the items becomes -1. The typed text comes last, since setting the index
    // overwrites it.
    ~TComboKeeper() {
        if (combo_->currentIndex() != index_)
            combo_->setCurrentIndex(index_ < combo_->count() ? index_ : -1);
        if (combo_->isEditable() && combo_->currentText() != text_)
            combo_->setEditText(text_);
    }
    // Writable, so that Insert, Delete and Clear can say where the selected item will be after
    // their change.
    int& Index() { return index_; }

private:
    QComboBox* combo_;
    QSignalBlocker blocker_;
    int index_;
    QString text_;
};

} // namespace

// An insertion may also name the place just after the last item. With 3 items, 0 to 2 can be read
// and 0 to 3 inserted at; reading 3 throws EListError.
void TComboBoxStrings::CheckIndex(int index, bool insert) const {
    const int limit = insert ? Count() : Count() - 1;
    if (index < 0 || index > limit)
        throw EListError(Format("List index out of bounds (%d)", index));
}

int TComboBoxStrings::Count() const {
    return combo_->Combo()->count();
}

AnsiString TComboBoxStrings::Get(int index) const {
    CheckIndex(index, false);
    return FromQt(combo_->Combo()->itemText(index));
}

void TComboBoxStrings::Put(int index, const AnsiString& text) {
    CheckIndex(index, false);
    TComboKeeper keep(combo_->Combo());
    combo_->Combo()->setItemText(index, ToQt(text));
}

void TComboBoxStrings::Insert(int index, const AnsiString& text) {
    CheckIndex(index, true);
    QComboBox* combo = combo_->Combo();
    TComboKeeper keep(combo);
    combo->insertItem(index, ToQt(text));
    // The selection stays on the same item: with item 2 selected, an insertion at 1 moves it to 3.
    // No selection (-1) stays that way, even though Qt by itself selects the first item put into
    // an empty list.
    if (keep.Index() >= index)
        ++keep.Index();
}

void TComboBoxStrings::Delete(int index) {
    CheckIndex(index, false);
    QComboBox* combo = combo_->Combo();
    TComboKeeper keep(combo);
    // Deleting the selected item leaves none selected; deleting one before it moves the index
    // down, from 3 to 2 for instance.
    if (keep.Index() == index)
        keep.Index() = -1;
    else if (keep.Index() > index)
        --keep.Index();
    combo->removeItem(index);
}

void TComboBoxStrings::Clear() {
    QComboBox* combo = combo_->Combo();
    TComboKeeper keep(combo);
    // Drops the selection, but the keeper still puts back the typed text of an editable box.
    // TComboBox::Clear empties that separately.
    keep.Index() = -1;
    combo->clear();
}

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TComboBoxStrings>(this)) {
    auto* combo = new TQtComboBox(this);
    // The list shows DropDownCount rows in every style.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    combo->setMaxVisibleItems(dropDownCount_);
    SetWidget(combo);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 145, 21);
    // activated is emitted for the user's choice, not for a change from code, so SetItemIndex runs
    // no OnChange.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [this](int) { Guarded([this] { Fire(OnChange, this); }); });
    // A new QComboBox is not editable, so this call creates its line edit and connects it.
    SetStyle(csDropDown);
}

TComboBox::~TComboBox() = default;

QComboBox* TComboBox::Combo() const {
    return static_cast<QComboBox*>(Widget());
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    QComboBox* combo = Combo();
    style_ = style;
    const bool editable = style != csDropDownList;
    // True just when an editable box stays editable, since a box that is not editable has no line
    // edit. Going on would connect textEdited a second time and run OnChange twice for each key
    // typed.
    if (combo->isEditable() == editable && combo->lineEdit() != nullptr)
        return;
    // The selected item is kept across the switch, with signals blocked so that the switch is not
    // reported.
    const int index = combo->currentIndex();
    {
        QSignalBlocker blocker(combo);
        combo->setEditable(editable);
        combo->setCurrentIndex(index);
    }
    if (editable) {
        // Keeps Enter from adding the typed text to the items. The next call removes the
        // completer, which setEditable has just created, so it has to follow setEditable.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        QLineEdit* edit = combo->lineEdit();
        // 32767 is QLineEdit's own default limit and stands for no limit here.
        edit->setMaxLength(maxLength_ == 0 ? 32767 : maxLength_);
        // textEdited reports the user's typing and not text set from code, so SetTextValue stays
        // silent, unlike that of TEdit.
        QObject::connect(edit, &QLineEdit::textEdited, combo,
                         [this](const QString&) { Guarded([this] { Fire(OnChange, this); }); });
    }
}

int TComboBox::ItemIndex() const {
    return Combo()->currentIndex();
}

// An index out of range clears the selection instead of throwing, in contrast to the accessors of
// the items.
void TComboBox::SetItemIndex(int index) {
    QComboBox* combo = Combo();
    if (index < 0 || index >= combo->count())
        index = -1;
    QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

void TComboBox::SetDropDownCount(int rows) {
    dropDownCount_ = std::max(1, rows);
    Combo()->setMaxVisibleItems(dropDownCount_);
}

bool TComboBox::DroppedDown() const {
    return Combo()->view()->isVisible();
}

void TComboBox::SetDroppedDown(bool dropped) {
    // Also keeps OnDropDown from running again for a list that is already open.
    if (dropped == DroppedDown())
        return;
    // OnDropDown throws to the caller.
    FromCode([&] {
        if (dropped)
            Combo()->showPopup();
        else
            Combo()->hidePopup();
    });
}

void TComboBox::SetMaxLength(int length) {
    maxLength_ = std::max(0, length);
    // A drop-down list has no line edit; the limit is then just remembered, and SetStyle applies
    // it once the box becomes editable.
    if (QLineEdit* edit = Combo()->lineEdit())
        edit->setMaxLength(maxLength_ == 0 ? 32767 : maxLength_);
}

void TComboBox::Clear() {
    items_->Clear();
    SetItemIndex(-1);
    if (Combo()->isEditable()) {
        QSignalBlocker blocker(Combo());
        Combo()->setEditText(QString());
    }
}

AnsiString TComboBox::GetTextValue() const {
    return FromQt(Combo()->currentText());
}

// An editable box takes the text as it is. Otherwise the first item equal but for letter case is
// selected: with "Red" and "Blue", the text "BLUE" selects 1, and a text not in the list clears
// the selection.
void TComboBox::SetTextValue(const AnsiString& text) {
    QComboBox* combo = Combo();
    QSignalBlocker blocker(combo);
    if (combo->isEditable()) {
        combo->setEditText(ToQt(text));
        return;
    }
    int found = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (strcasecmp(FromQt(combo->itemText(i)).c_str(), text.c_str()) == 0) {
            found = i;
            break;
        }
    combo->setCurrentIndex(found);
}

void TComboBox::ApplyColor() {
    if (ColorSet())
        SetBaseColor(Combo(), Color());
}

// ---- TMemo and its lines

namespace {

QTextBlock BlockAt(QTextDocument* document, int index) {
    return document->findBlockByNumber(index);
}

// One edit of the text: the editor lays out and reports the change once, at its end, and a
// cursor moved inside it is not laid out at each step (a long line costs a shaping each time).
class TEditBlock {
public:
    // The change is reported when this object is destroyed, so OnChange runs at the closing brace
    // of its scope. The methods below put it in an inner scope, inside the life of their
    // TFromCode. Within an open update the blocks nest, and the report waits for the outer one.
    explicit TEditBlock(QTextDocument* document) : cursor_(document) { cursor_.beginEditBlock(); }
    ~TEditBlock() { cursor_.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

private:
    QTextCursor cursor_;
};

} // namespace

// An update is an edit left open until its end; so is the caret's move to the last line
// inserted.
struct TMemoStrings::TUpdate {
    explicit TUpdate(QTextDocument* document) : Edit(document) {}
    QTextCursor Edit;
    // A QTextCursor moves along with later changes to its document, so it stays at its line until
    // it is used.
    QTextCursor Caret;
    bool CaretPending = false;
};

TMemoStrings::TMemoStrings(TMemo* memo) : memo_(memo) {}

TMemoStrings::~TMemoStrings() = default;

void TMemoStrings::CheckIndex(int index, bool insert) const {
    const int limit = insert ? Count() : Count() - 1;
    if (index < 0 || index > limit)
        throw EListError(Format("List index out of bounds (%d)", index));
}

// A Qt document holds at least one block even when empty, so it cannot tell no lines from one
// empty line; oneEmptyLine_ does. After Clear the count is 0, after adding "" to an empty memo it
// is 1.
int TMemoStrings::Count() const {
    QTextDocument* document = memo_->Editor()->document();
    if (document->isEmpty())
        return memo_->oneEmptyLine_ ? 1 : 0;
    return document->blockCount();
}

AnsiString TMemoStrings::Get(int index) const {
    CheckIndex(index, false);
    return FromQt(BlockAt(memo_->Editor()->document(), index).text());
}

// Every change of the lines runs the memo's OnChange, which throws to the caller.
void TMemoStrings::Put(int index, const AnsiString& text) {
    CheckIndex(index, false);
    QTextDocument* document = memo_->Editor()->document();
    const int count = Count();
    TFromCode fromCode;
    {
        TEditBlock edit(document);
        QTextCursor cursor(BlockAt(document, index));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(ToQt(text));
        // Set before the edit ends, so that an OnChange run by that end already sees the right
        // Count. Just a memo with a single line can be left as one empty line here.
        memo_->oneEmptyLine_ = count == 1 && document->isEmpty();
    }
    fromCode.Rethrow();
}

void TMemoStrings::Insert(int index, const AnsiString& text) {
    CheckIndex(index, true);
    QPlainTextEdit* editor = memo_->Editor();
    QTextDocument* document = editor->document();
    const int count = Count();
    QTextCursor cursor(document);
    TFromCode fromCode;
    {
        TEditBlock edit(document);
        // An empty document already has a block, which the first line fills; inserting another
        // would leave an empty line in front.
        if (count == 0) {
            cursor.insertText(ToQt(text));
        } else if (index == count) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock();
            cursor.insertText(ToQt(text));
        } else {
            cursor = QTextCursor(BlockAt(document, index));
            cursor.insertText(ToQt(text));
            cursor.insertBlock();
            // insertBlock leaves the cursor at the start of the line pushed down, and one step
            // back is the end of the new one. With "a" and "c", inserting "b" at 1 starts at
            // position 2, reaches 4 after the break and returns to 3.
            cursor.movePosition(QTextCursor::PreviousCharacter);
        }
        memo_->oneEmptyLine_ = document->isEmpty();
    }
    // As the class library's memo: the caret follows the new line into view.
    if (update_) {
        // During an update the caret's place is just noted, replacing that of an earlier
        // insertion; SetUpdateState moves the caret once at the end.
        update_->Caret = cursor;
        update_->CaretPending = true;
    } else {
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
    }
    fromCode.Rethrow();
}

void TMemoStrings::Delete(int index) {
    CheckIndex(index, false);
    const int count = Count();
    // Removing text cannot bring the document below one block, so the last line goes through
    // Clear, which also resets oneEmptyLine_.
    if (count == 1) {
        Clear();
        return;
    }
    QTextDocument* document = memo_->Editor()->document();
    TFromCode fromCode;
    {
        TEditBlock edit(document);
        QTextCursor cursor(document);
        // A line that has a successor goes together with the break after it, from its own start to
        // the start of the next line.
        if (index < count - 1) {
            cursor = QTextCursor(BlockAt(document, index));
            cursor.setPosition(BlockAt(document, index + 1).position(), QTextCursor::KeepAnchor);
        } else {
            const QTextBlock previous = BlockAt(document, index - 1);
            // The last line goes with the break before it. A block's length includes its break:
            // with "ab" and "c", the previous block has position 0 and length 3, so the selection
            // starts at 2 and takes the break and "c".
            cursor.setPosition(previous.position() + previous.length() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        memo_->oneEmptyLine_ = count == 2 && document->isEmpty();
    }
    fromCode.Rethrow();
}

// Replaces the whole text outside the edit that an update holds open, then opens that edit again
// so that its final endEditBlock has a partner. The pending caret belongs to the old text and is
// dropped. Ending the edit may already run OnChange, so callers make their TFromCode first.
template <class F> void TMemoStrings::Replacing(F&& replace) {
    if (update_) {
        update_->Edit.endEditBlock();
        update_->CaretPending = false;
    }
    replace();
    if (update_)
        update_->Edit.beginEditBlock();
}

void TMemoStrings::Clear() {
    TFromCode fromCode;
    Replacing([this] { memo_->Editor()->document()->clear(); });
    memo_->oneEmptyLine_ = false;
    fromCode.Rethrow();
}

void TMemoStrings::Assign(const TStrings* source) {
    if (source == nullptr || source == this)
        return;
    QStringList lines;
    for (int i = 0; i < source->Count(); ++i)
        lines << ToQt(source->Get(i));
    TFromCode fromCode;
    Replacing([&] { memo_->Editor()->setPlainText(lines.join(QLatin1Char('\n'))); });
    // No lines and one empty line both join to an empty text; the flag keeps them apart.
    memo_->oneEmptyLine_ = lines.size() == 1 && lines.front().isEmpty();
    fromCode.Rethrow();
}

void TMemoStrings::SetUpdateState(bool updating) {
    QPlainTextEdit* editor = memo_->Editor();
    if (updating) {
        update_ = std::make_unique<TUpdate>(editor->document());
        update_->Edit.beginEditBlock();
        return;
    }
    // update_ is emptied before the edit ends. An OnChange run by that end may insert lines, and
    // Insert must then move the caret itself instead of noting it in an update that is closing. An
    // end without a beginning does nothing.
    const std::unique_ptr<TUpdate> update = std::move(update_);
    if (!update)
        return;
    TFromCode fromCode;
    update->Edit.endEditBlock();
    if (update->CaretPending) {
        editor->setTextCursor(update->Caret);
        editor->ensureCursorVisible();
    }
    fromCode.Rethrow();
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner), lines_(std::make_unique<TMemoStrings>(this)) {
    auto* editor = new QPlainTextEdit;
    editor->setUndoRedoEnabled(false);
    SetWidget(editor);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 185, 89);
    SetWordWrap(true);
    SetScrollBars(ssNone);
    // Connected last, so the setup above runs no OnChange.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor,
                     [this] { Guarded([this] { Fire(OnChange, this); }); });
}

TMemo::~TMemo() = default;

QPlainTextEdit* TMemo::Editor() const {
    return static_cast<QPlainTextEdit*>(Widget());
}

bool TMemo::ReadOnly() const {
    return Editor()->isReadOnly();
}
void TMemo::SetReadOnly(bool readOnly) {
    Editor()->setReadOnly(readOnly);
}

void TMemo::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    Editor()->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    const bool vertical = style == ssVertical || style == ssBoth;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    Editor()->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TMemo::SelStart() const {
    const QTextCursor cursor = Editor()->textCursor();
    // Each line break before the caret counts two characters (CR LF).
    return cursor.selectionStart() + cursor.document()->findBlock(cursor.selectionStart()).blockNumber();
}

// The reverse of SelStart. With "ab" and "cd", 5 is past the first line, so 4 is taken off and the
// remaining 1 lands before "d"; 3 falls inside the break and gives the end of "ab".
void TMemo::SetSelStart(int start) {
    QTextDocument* document = Editor()->document();
    QTextCursor cursor(document);
    int remaining = std::max(0, start);
    // This place remains when start lies beyond the text, since the loop then ends without setting
    // another.
    cursor.movePosition(QTextCursor::End);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int length = static_cast<int>(block.text().size());
        if (remaining <= length) {
            cursor.setPosition(block.position() + remaining);
            break;
        }
        if (remaining <= length + 1) {
            // Between CR and LF: the end of the line.
            cursor.setPosition(block.position() + length);
            break;
        }
        remaining -= length + 2;
    }
    Editor()->setTextCursor(cursor);
}

void TMemo::LineScroll(int lines) {
    QScrollBar* bar = Editor()->verticalScrollBar();
    // Added in 64 bits, so a huge count meant to reach the end cannot overflow before the clamp.
    const long long value = static_cast<long long>(bar->value()) + lines;
    bar->setValue(static_cast<int>(std::clamp<long long>(value, bar->minimum(), bar->maximum())));
}

void TMemo::ScrollCaret() {
    Editor()->ensureCursorVisible();
}

int TMemo::TopLine() const {
    // QPlainTextEdit scrolls vertically by lines, not pixels, so the bar's value is a line number.
    // With word wrap, a long line counts once for each row it takes.
    return Editor()->verticalScrollBar()->value();
}

void TMemo::Clear() {
    lines_->Clear();
}

// Breaks stand between the lines, with none after the last, and as CR LF they match the counting
// of SelStart. No lines and one empty line both give the empty text.
AnsiString TMemo::GetTextValue() const {
    AnsiString text;
    const int count = lines_->Count();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines_->Get(i);
    }
    return text;
}

void TMemo::SetTextValue(const AnsiString& text) {
    QString value = ToQt(text);
    // The pairs must go first; replacing single CRs before them would turn each CR LF into two
    // breaks.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Editor()->setPlainText(value);
    // An empty text set this way means no lines, not one empty line.
    oneEmptyLine_ = false;
}

void TMemo::ApplyColor() {
    if (ColorSet())
        SetBaseColor(Editor(), Color());
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    SetWidget(new QGroupBox);
    SetBounds(0, 0, 185, 105);
}

TRect TGroupBox::AlignRect() const {
    const QRect inner = Widget()->contentsRect();
    // QRect's right and bottom are the last pixels inside, while TRect's are exclusive, hence the
    // added 1: left 1 and width 183 give a right() of 183 and a Right of 184. The max keeps a
    // group box too small for its frame from giving a negative size.
    return TRect{inner.left(), inner.top(), std::max(inner.left(), inner.right() + 1),
                 std::max(inner.top(), inner.bottom() + 1)};
}

AnsiString TGroupBox::GetTextValue() const {
    return FromQt(static_cast<QGroupBox*>(Widget())->title());
}
void TGroupBox::SetTextValue(const AnsiString& text) {
    static_cast<QGroupBox*>(Widget())->setTitle(ToQt(text));
}

// ---- TScrollBar

namespace {

// Qt's horizontal scroll bar takes Left as a step towards the maximum; the class library's
// moves towards the maximum with Right and Down, towards the minimum with Left and Up.
class TQtScrollBar : public QScrollBar {
public:
    TQtScrollBar() : QScrollBar(Qt::Horizontal) {}

protected:
    // The listed keys act the same for both orientations. triggerAction moves the value and so
    // leads to OnChange; accepting the event keeps it from going on to the parent widget.
    void keyPressEvent(QKeyEvent* event) override {
        SliderAction action = SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            action = SliderSingleStepSub;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            action = SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = SliderToMinimum;
            break;
        case Qt::Key_End:
            action = SliderToMaximum;
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
        }
        triggerAction(action);
        event->accept();
    }
};

} // namespace

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    auto* bar = new TQtScrollBar;
    bar->setRange(0, 100);
    bar->setPageStep(1);
    SetWidget(bar);
    // A tab stop like every windowed control; Qt's scroll bar takes no focus by itself.
    SetTabStop(true);
    SetBounds(0, 0, 121, 17);
    QObject::connect(bar, &QScrollBar::valueChanged, bar,
                     [this](int) { Guarded([this] { Fire(OnChange, this); }); });
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    kind_ = kind;
    static_cast<QScrollBar*>(Widget())->setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

int TScrollBar::Min() const {
    return static_cast<QScrollBar*>(Widget())->minimum();
}
// A new range or position runs OnChange, which throws to the caller.
void TScrollBar::SetMin(int value) {
    // Qt keeps the range valid by raising the maximum along with a higher minimum, and pulls the
    // position into the new range, which is when OnChange runs.
    FromCode([&] { static_cast<QScrollBar*>(Widget())->setMinimum(value); });
}
int TScrollBar::Max() const {
    return static_cast<QScrollBar*>(Widget())->maximum();
}
void TScrollBar::SetMax(int value) {
    // A maximum below the minimum lowers the minimum with it.
    FromCode([&] { static_cast<QScrollBar*>(Widget())->setMaximum(value); });
}
int TScrollBar::Position() const {
    return static_cast<QScrollBar*>(Widget())->value();
}
void TScrollBar::SetPosition(int value) {
    FromCode([&] { static_cast<QScrollBar*>(Widget())->setValue(value); });
}
void TScrollBar::SetParams(int position, int min, int max) {
    auto* bar = static_cast<QScrollBar*>(Widget());
    FromCode([&] {
        // The range comes first, or the position would be clamped to the old one: from 0 to 100, a
        // call with 150, 120 and 200 would stop at 100. OnChange may run twice, once for each
        // step. Both steps are done before an exception is thrown on. A max below min counts as
        // min.
        bar->setRange(min, std::max(min, max));
        bar->setValue(position);
    });
}
int TScrollBar::SmallChange() const {
    return static_cast<QScrollBar*>(Widget())->singleStep();
}
void TScrollBar::SetSmallChange(int value) {
    static_cast<QScrollBar*>(Widget())->setSingleStep(value);
}
int TScrollBar::LargeChange() const {
    return static_cast<QScrollBar*>(Widget())->pageStep();
}
void TScrollBar::SetLargeChange(int value) {
    static_cast<QScrollBar*>(Widget())->setPageStep(value);
}
