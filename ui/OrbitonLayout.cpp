// The main window's form resource: every component with its place, size, resource
// texts, Tag and event bindings. The Polish captions and hints come afterwards from
// the constructor (SetCaptions in OrbitonUnit.cpp).
#include "AboutTexts.h"
#include "FormResource.h"
#include "OrbitonUnit.h"
#include "Resources.h"

#include <functional>

namespace {

// The page is placed by its page control, so it gets no bounds here. Pages line up in the order of
// these calls, and the SetActivePageIndex calls in CreateComponents count on that order.
TTabSheet* MakePage(TComponent* owner, TPageControl* pages, const char* name) {
    auto* page = new TTabSheet(owner);
    page->SetName(name);
    page->SetPageControl(pages);
    return page;
}

// The timer is held off while its interval is set, so it never runs with a default one. The caller
// binds OnTimer after the return, which means that an enabled timer exists for a moment without a
// handler.
TTimer* MakeTimer(TComponent* owner, const char* name, unsigned interval, bool enabled) {
    auto* timer = new TTimer(owner);
    timer->SetName(name);
    timer->SetEnabled(false);
    timer->SetInterval(interval);
    timer->SetEnabled(enabled);
    return timer;
}

// The bytes go over with their length, so zeros inside the image data do no harm. They belong to
// the local string and are gone on return: the picture must not keep the pointer.
void LoadPicture(TPicture* picture, const char* resource) {
    const AnsiString data = FindResourceData(resource);
    picture->LoadFromData(data.data(), data.size());
}

// Replaces the whole style set, so an earlier underline or italic would be lost.
void SetBold(TControl* control) {
    control->Font()->SetStyle(TFontStyles{fsBold});
}

// Gives only the look of a link and, like SetBold, replaces the style set. What a click does is
// bound by the caller.
void MakeLink(TLabel* label) {
    label->Font()->SetStyle(TFontStyles{fsUnderline});
    label->SetCursor(crHandPoint);
}

// A label of fixed size with its text against the right edge.
TLabel* MakeRightLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                       int height) {
    auto* label = new TLabel(owner);
    label->SetName(name);
    label->SetParent(parent);
    // Off before any caption arrives: a label that sized itself to its text would not keep the
    // right edge that the text is aligned to.
    label->SetAutoSize(false);
    label->SetAlignment(taRightJustify);
    label->SetBounds(left, top, width, height);
    return label;
}

// The fifteen command pictures, alike on the driver and the analyzer page.
struct TCommandButton {
    // Pointers to members let one constant table name fields of a form that does not exist yet;
    // CreateComponents writes each new control through them with this->*.
    TSpeedButton* TFormOrbiton::*Button;
    const char* ButtonName;
    TPanel* TFormOrbiton::*Panel;
    const char* PanelName;
    TImage* TFormOrbiton::*Image;
    const char* ImageName;
    // Becomes the Tag of the speed button, from which SpeedButtonMouseDown reads the command to
    // send. The analyzer panels do not use it.
    TPelcoCommand Command;
    // Relative to the group box of either page, so a picture sits at the same spot on both.
    int Left;
    int Top;
    const char* Picture;
};

using F = TFormOrbiton;
// Five columns and three rows, 24 pixels apart for controls of 23, which leaves a gap of one
// pixel: the columns start at 8, 32, 56, 80 and 104, the rows at 19, 43 and 67. A new command
// needs its three members in the form class and one row here; both pages then get it.
const TCommandButton CommandButtons[] = {
    {&F::SpeedButtonZoomOut, "SpeedButtonZoomOut", &F::PanelAnalyzerZoomOut, "PanelAnalyzerZoomOut",
     &F::ImageAnalyzerZoomOut, "ImageAnalyzerZoomOut", cmdZoomOut, 8, 19, "CommandZoomOut.png"},
    {&F::SpeedButtonZoomIn, "SpeedButtonZoomIn", &F::PanelAnalyzerZoomIn, "PanelAnalyzerZoomIn",
     &F::ImageZoomIn, "ImageZoomIn", cmdZoomIn, 32, 19, "CommandZoomIn.png"},
    {&F::SpeedButtonLeftUp, "SpeedButtonLeftUp", &F::PanelAnalyzerLeftUp, "PanelAnalyzerLeftUp",
     &F::ImageLeftUp, "ImageLeftUp", cmdLeftUp, 56, 19, "CommandLeftUp.png"},
    {&F::SpeedButtonUp, "SpeedButtonUp", &F::PanelAnalyzerUp, "PanelAnalyzerUp", &F::ImageUp, "ImageUp",
     cmdUp, 80, 19, "CommandUp.png"},
    {&F::SpeedButtonRightUp, "SpeedButtonRightUp", &F::PanelAnalyzerRightUp, "PanelAnalyzerRightUp",
     &F::ImageRightUp, "ImageRightUp", cmdRightUp, 104, 19, "CommandRightUp.png"},
    {&F::SpeedButtonFocusNear, "SpeedButtonFocusNear", &F::PanelAnalyzerFocusNear, "PanelAnalyzerFocusNear",
     &F::ImageFocusNear, "ImageFocusNear", cmdFocusNear, 8, 43, "CommandFocusNear.png"},
    {&F::SpeedButtonFocusFar, "SpeedButtonFocusFar", &F::PanelAnalyzerFocusFar, "PanelAnalyzerFocusFar",
     &F::ImageFocusFar, "ImageFocusFar", cmdFocusFar, 32, 43, "CommandFocusFar.png"},
    {&F::SpeedButtonLeft, "SpeedButtonLeft", &F::PanelAnalyzerLeft, "PanelAnalyzerLeft", &F::ImageLeft,
     "ImageLeft", cmdLeft, 56, 43, "CommandLeft.png"},
    {&F::SpeedButtonStop, "SpeedButtonStop", &F::PanelAnalyzerStop, "PanelAnalyzerStop", &F::ImageStop,
     "ImageStop", cmdStop, 80, 43, "CommandStop.png"},
    {&F::SpeedButtonRight, "SpeedButtonRight", &F::PanelAnalyzerRight, "PanelAnalyzerRight", &F::ImageRight,
     "ImageRight", cmdRight, 104, 43, "CommandRight.png"},
    {&F::SpeedButtonIrisClose, "SpeedButtonIrisClose", &F::PanelAnalyzerIrisClose, "PanelAnalyzerIrisClose",
     &F::ImageIrisClose, "ImageIrisClose", cmdIrisClose, 8, 67, "CommandIrisClose.png"},
    {&F::SpeedButtonIrisOpen, "SpeedButtonIrisOpen", &F::PanelAnalyzerIrisOpen, "PanelAnalyzerIrisOpen",
     &F::ImageIrisOpen, "ImageIrisOpen", cmdIrisOpen, 32, 67, "CommandIrisOpen.png"},
    {&F::SpeedButtonLeftDown, "SpeedButtonLeftDown", &F::PanelAnalyzerLeftDown, "PanelAnalyzerLeftDown",
     &F::ImageLeftDown, "ImageLeftDown", cmdLeftDown, 56, 67, "CommandLeftDown.png"},
    {&F::SpeedButtonDown, "SpeedButtonDown", &F::PanelAnalyzerDown, "PanelAnalyzerDown", &F::ImageDown,
     "ImageDown", cmdDown, 80, 67, "CommandDown.png"},
    {&F::SpeedButtonRightDown, "SpeedButtonRightDown", &F::PanelAnalyzerRightDown, "PanelAnalyzerRightDown",
     &F::ImageRightDown, "ImageRightDown", cmdRightDown, 104, 67, "CommandRightDown.png"},
};

// Index i holds the button of preset i + 1. The loop that fills the members takes name, caption
// and Tag from the same i, so the order here must not change.
TButton* F::*const PresetButtonMembers[15] = {
    &F::ButtonPreset1,  &F::ButtonPreset2,  &F::ButtonPreset3,  &F::ButtonPreset4,  &F::ButtonPreset5,
    &F::ButtonPreset6,  &F::ButtonPreset7,  &F::ButtonPreset8,  &F::ButtonPreset9,  &F::ButtonPreset10,
    &F::ButtonPreset11, &F::ButtonPreset12, &F::ButtonPreset13, &F::ButtonPreset14, &F::ButtonPreset15,
};

// Index i matches the number in the member's name, from 0. If CustomCommandCount grew without new
// entries, the rest would be null member pointers, and writing through one is undefined; if it
// shrank, the list would no longer compile.
TButton* F::*const CustomCommandMembers[CustomCommandCount] = {
    &F::ButtonCustomCommand0,  &F::ButtonCustomCommand1,  &F::ButtonCustomCommand2,
    &F::ButtonCustomCommand3,  &F::ButtonCustomCommand4,  &F::ButtonCustomCommand5,
    &F::ButtonCustomCommand6,  &F::ButtonCustomCommand7,  &F::ButtonCustomCommand8,
    &F::ButtonCustomCommand9,  &F::ButtonCustomCommand10, &F::ButtonCustomCommand11,
    &F::ButtonCustomCommand12, &F::ButtonCustomCommand13, &F::ButtonCustomCommand14,
    &F::ButtonCustomCommand15, &F::ButtonCustomCommand16,
};

// Index i is the button for address i + 1.
TButton* F::*const ChangeIDMembers[10] = {
    &F::ButtonChangeID1, &F::ButtonChangeID2, &F::ButtonChangeID3, &F::ButtonChangeID4, &F::ButtonChangeID5,
    &F::ButtonChangeID6, &F::ButtonChangeID7, &F::ButtonChangeID8, &F::ButtonChangeID9, &F::ButtonChangeID10,
};

// The analyzer's counterpart of ChangeIDMembers, again with address i + 1 at index i.
TPanel* F::*const AnalyzerIDMembers[10] = {
    &F::PanelAnalyzerID1, &F::PanelAnalyzerID2,  &F::PanelAnalyzerID3, &F::PanelAnalyzerID4,
    &F::PanelAnalyzerID5, &F::PanelAnalyzerID6,  &F::PanelAnalyzerID7, &F::PanelAnalyzerID8,
    &F::PanelAnalyzerID9, &F::PanelAnalyzerID10,
};

// The order of the list is the order of the items in ComboBoxSpeed, so a rate put in the middle
// shifts the item index of those after it.
const char* const BaudRates[] = {"1200",  "2400",  "4800",  "7200",   "9600",   "14400",  "19200", "28800",
                                 "38400", "56000", "57600", "115200", "230400", "460800", "921600"};

} // namespace

// Runs from the outside in, because MakeControl needs the parent to exist. Each component is owned
// by the form, and the members are plain pointers that must not be deleted by hand. Starting
// values are mostly set before the event is bound, so that no handler runs while the controls it
// uses are still missing.
void TFormOrbiton::CreateComponents() {
    using std::bind_front;

    // The form: fixed single border, no maximise box. The client area is wider than the
    // left panel only to hold the timers; the constructor narrows it.
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    SetColor(clBtnFace);
    Font()->SetName("MS Sans Serif");
    // A negative height measures the characters without the leading above them: 11 pixels are 8
    // points at 96 dpi.
    Font()->SetHeight(-11);
    // The form sees each key before the focused control does. Without this the Ctrl shortcuts in
    // FormKeyDown and FormKeyUp would be lost while a field has the focus.
    SetKeyPreview(true);
    // All places below are fixed pixels, and the joystick code counts in the same pixels, so the
    // form must not be scaled.
    SetScaled(false);
    SetOldCreateOrder(false);
    SetVisible(false);
    SetClientWidth(480);
    SetClientHeight(434);
    // Each binding keeps the bare this pointer. That holds because the components belong to the
    // form and do not outlive it.
    OnCreate = bind_front(&F::FormCreate, this);
    OnDestroy = bind_front(&F::FormDestroy, this);
    OnCloseQuery = bind_front(&F::FormCloseQuery, this);
    OnKeyDown = bind_front(&F::FormKeyDown, this);
    OnKeyUp = bind_front(&F::FormKeyUp, this);
    OnMouseWheel = bind_front(&F::FormMouseWheel, this);

    // The two page controls share its height: 318 above and 116 below make 434.
    PanelMain = MakeControl<TPanel>(this, this, "PanelMain", 0, 0, 344, 434);
    PanelMain->SetBevelOuter(bvNone);
    PanelMain->SetAlign(alLeft);

    // The lower page control first, so that the upper one fills what is left above it.
    PageControlBottom = MakeControl<TPageControl>(this, PanelMain, "PageControlBottom", 0, 318, 344, 116);
    PageControlBottom->SetAlign(alBottom);
    PageControlBottom->SetMultiLine(true);
    PageControlBottom->OnChange = bind_front(&F::PageControlBottomChange, this);
    PageControlTop = MakeControl<TPageControl>(this, PanelMain, "PageControlTop", 0, 0, 344, 318);
    PageControlTop->SetAlign(alClient);
    PageControlTop->OnChange = bind_front(&F::PageControlTopChange, this);

    TabSheetPTZDriver = MakePage(this, PageControlTop, "TabSheetPTZDriver");
    TabSheetPTZDriver->SetTag(434);
    TabSheetPTZDriver->SetBorderWidth(2);
    TabSheetPelcoAnalyzer = MakePage(this, PageControlTop, "TabSheetPelcoAnalyzer");
    TabSheetPelcoAnalyzer->SetTag(363);
    TabSheetPelcoAnalyzer->SetBorderWidth(2);
    TabSheetAbout = MakePage(this, PageControlTop, "TabSheetAbout");
    TabSheetAbout->SetTag(318);

    // Driver page.
    GroupBoxMainDriver =
        MakeControl<TGroupBox>(this, TabSheetPTZDriver, "GroupBoxMainDriver", 0, 0, 336, 286);
    GroupBoxMainDriver->SetAlign(alClient);
    TGroupBox* driver = GroupBoxMainDriver;
    // One pass makes a button for each table row. Its Tag is all that tells the buttons apart
    // later, as they share their handlers; the keyboard shortcuts pass these same buttons to the
    // handlers and so depend on the Tag too.
    for (const TCommandButton& entry : CommandButtons) {
        auto* button =
            MakeControl<TSpeedButton>(this, driver, entry.ButtonName, entry.Left, entry.Top, 23, 23);
        button->SetTag(entry.Command);
        LoadPicture(button->Glyph(), entry.Picture);
        // Press and release are bound instead of a click: the press sends the command and the
        // release sends the stop, so the movement lasts as long as the button is held.
        button->OnMouseDown = bind_front(&F::SpeedButtonMouseDown, this);
        // Stop acts on the press alone.
        if (entry.Command != cmdStop)
            button->OnMouseUp = bind_front(&F::SpeedButtonMouseUp, this);
        this->*entry.Button = button;
    }

    LabelPresets = MakeControl<TLabel>(this, driver, "LabelPresets", 8, 92, 41, 13);
    // Three rows of five, filled from left to right. Preset 8 has i = 7, so column 2 and row 1,
    // and lands at 8 + 48 = 56 and 107 + 24 = 131.
    for (int i = 0; i < 15; ++i) {
        const AnsiString name = "ButtonPreset" + IntToStr(i + 1);
        auto* button =
            MakeControl<TButton>(this, driver, name.c_str(), 8 + 24 * (i % 5), 107 + 24 * (i / 5), 23, 23);
        button->SetCaption(IntToStr(i + 1));
        // The number that ButtonPresetClick sends; the caption is only for the eye.
        button->SetTag(i + 1);
        button->OnClick = bind_front(&F::ButtonPresetClick, this);
        this->*PresetButtonMembers[i] = button;
    }

    EditCustomPresetN = MakeControl<TEdit>(this, driver, "EditCustomPresetN", 8, 179, 35, 21);
    // Three digits still allow 999; EditCustomPresetNChange brings the number down to 255.
    EditCustomPresetN->SetMaxLength(3);
    // Set before OnChange is bound: the handler writes to ButtonCustomPresetN, which is made only
    // further down.
    EditCustomPresetN->SetText("16");
    EditCustomPresetN->OnChange = bind_front(&F::EditCustomPresetNChange, this);
    EditCustomPresetN->OnKeyDown = bind_front(&F::EditKeyDown, this);
    EditCustomPresetN->OnKeyPress = bind_front(&F::EditKeyPress, this);
    EditCustomPresetN->OnKeyUp = bind_front(&F::EditKeyUp, this);
    ButtonCustomPresetN = MakeControl<TButton>(this, driver, "ButtonCustomPresetN", 44, 179, 35, 22);
    // Caption and Tag must agree with the field. The handler that keeps them equal has not run
    // yet, so the starting 16 is written by hand in all three places.
    ButtonCustomPresetN->SetCaption("16");
    ButtonCustomPresetN->SetTag(16);
    // Shares the handler of the fixed presets, so the chosen action and the return to go-to apply
    // here as well.
    ButtonCustomPresetN->OnClick = bind_front(&F::ButtonPresetClick, this);

    for (int i = 0; i < CustomCommandCount; ++i) {
        const AnsiString name = "ButtonCustomCommand" + IntToStr(i);
        TButton* button;
        // The first command gets a larger bold button beside the free preset; the other sixteen
        // form a block of four by four under the joystick.
        if (i == 0) {
            button = MakeControl<TButton>(this, driver, name.c_str(), 80, 179, 47, 22);
            SetBold(button);
        } else {
            // Counts the block from 0. Command 6 has k = 5, so column 1 and row 1, and lands at
            // 136 + 48 = 184 and 210 + 18 = 228.
            const int k = i - 1;
            button = MakeControl<TButton>(this, driver, name.c_str(), 136 + 48 * (k % 4), 210 + 18 * (k / 4),
                                          47, 17);
        }
        button->OnClick = bind_front(&F::ButtonCustomCommandClick, this);
        // A click runs the command. Editing hangs on the mouse press because its handler has to
        // know which button went down, and it leaves at once unless it was the right one.
        button->OnMouseDown = bind_front(&F::ButtonCustomPresetMouseDown, this);
        this->*CustomCommandMembers[i] = button;
    }

    RadioButtonGotoPreset = MakeControl<TRadioButton>(this, driver, "RadioButtonGotoPreset", 8, 205, 60, 17);
    // Checked before OnClick is bound, so this does not set PresetAction; that member has to start
    // as cmdGotoPreset by itself. The three choices exclude each other because they share one
    // parent.
    RadioButtonGotoPreset->SetChecked(true);
    RadioButtonGotoPreset->OnClick = bind_front(&F::RadioButtonGotoPresetClick, this);
    RadioButtonSetPreset = MakeControl<TRadioButton>(this, driver, "RadioButtonSetPreset", 8, 221, 60, 17);
    RadioButtonSetPreset->OnClick = bind_front(&F::RadioButtonSetPresetClick, this);
    RadioButtonClearPreset =
        MakeControl<TRadioButton>(this, driver, "RadioButtonClearPreset", 8, 237, 60, 17);
    RadioButtonClearPreset->OnClick = bind_front(&F::RadioButtonClearPresetClick, this);

    // Ends at 67 + 33 = 100, two pixels before the field at 102; LabelSpeed lines up the same way.
    LabelID = MakeRightLabel(this, driver, "LabelID", 67, 210, 33, 13);
    EditID = MakeControl<TEdit>(this, driver, "EditID", 102, 206, 25, 21);
    EditID->SetMaxLength(3);
    EditID->SetText("1");
    LabelSpeed = MakeRightLabel(this, driver, "LabelSpeed", 67, 234, 33, 13);
    EditSpeed = MakeControl<TEdit>(this, driver, "EditSpeed", 102, 230, 25, 21);
    EditSpeed->SetMaxLength(3);
    // Above the 1 to 63 that the arrow keys keep to in EditKeyDown: the first press of Up or Down
    // takes 255 to 63.
    EditSpeed->SetText("255");
    // Neither field has a change handler. The text is read at the moment of sending, and
    // ReadByteField keeps the low eight bits: 300 goes out as 44.
    for (TEdit* edit : {EditID, EditSpeed}) {
        edit->OnKeyDown = bind_front(&F::EditKeyDown, this);
        edit->OnKeyPress = bind_front(&F::EditKeyPress, this);
        edit->OnKeyUp = bind_front(&F::EditKeyUp, this);
    }

    CheckBoxConnect = MakeControl<TCheckBox>(this, driver, "CheckBoxConnect", 8, 262, 121, 17);
    SetBold(CheckBoxConnect);
    CheckBoxConnect->SetColor(clBtnFace);
    // The state of this box is what the send handlers of this page test first, so nothing is sent
    // from here while it is unchecked.
    CheckBoxConnect->OnClick = bind_front(&F::CheckBoxConnectClick, this);

    // The width is 83 + 25 + 83, so the knob rests in the exact centre. A travel of 81 takes it
    // from 2 to 164, where its far edge is at 189: it just stays inside the double bevel of two
    // pixels.
    PanelJoyPane = MakeControl<TPanel>(this, driver, "PanelJoyPane", 136, 18, 191, 191);
    PanelJoyPane->SetBevelOuter(bvLowered);
    PanelJoyPane->SetBevelInner(bvLowered);
    PanelJoyPane->SetColor(clAppWorkSpace);
    // Starts two pixels in, behind the bevels. The cross drawn at 93 inside the box is therefore
    // at 95 in the pane, the middle of the resting knob (83 + 12). Moving the box or the knob
    // means changing the constants of the joystick code too.
    PaintBoxJoyPane = MakeControl<TPaintBox>(this, PanelJoyPane, "PaintBoxJoyPane", 2, 2, 187, 187);
    PaintBoxJoyPane->SetAlign(alClient);
    PaintBoxJoyPane->OnPaint = bind_front(&F::PaintBoxCrossPanePaint, this);
    PanelJoyButton = MakeControl<TPanel>(this, PanelJoyPane, "PanelJoyButton", 83, 83, 25, 25);
    PanelJoyButton->SetBevelInner(bvRaised);
    PanelJoyButton->SetCursor(crHandPoint);
    SetBold(PanelJoyButton);
    // Bound to the knob and not to the pane, so a drag can start only on the knob.
    PanelJoyButton->OnMouseDown = bind_front(&F::PanelJoyButtonMouseDown, this);
    PanelJoyButton->OnMouseMove = bind_front(&F::PanelJoyButtonMouseMove, this);
    PanelJoyButton->OnMouseUp = bind_front(&F::PanelJoyButtonMouseUp, this);

    for (int i = 0; i < 10; ++i) {
        const AnsiString name = "ButtonChangeID" + IntToStr(i + 1);
        auto* button = MakeControl<TButton>(this, driver, name.c_str(), 136 + 19 * i, 0, 19, 17);
        // Not just a label: ButtonChangeIDClick copies the caption into EditID, so it must stay a
        // bare number.
        button->SetCaption(IntToStr(i + 1));
        button->OnClick = bind_front(&F::ButtonChangeIDClick, this);
        this->*ChangeIDMembers[i] = button;
    }

    // Analyzer page: the driver page's layout in panels without events.
    GroupBoxMainAnalyzer =
        MakeControl<TGroupBox>(this, TabSheetPelcoAnalyzer, "GroupBoxMainAnalyzer", 0, 0, 336, 286);
    GroupBoxMainAnalyzer->SetAlign(alClient);
    TGroupBox* analyzer = GroupBoxMainAnalyzer;
    // The same table again, now as panels with an image on top. Left, Top and Picture are shared,
    // so a change to a row shows on both pages.
    for (const TCommandButton& entry : CommandButtons) {
        auto* panel = MakeControl<TPanel>(this, analyzer, entry.PanelName, entry.Left, entry.Top, 23, 23);
        auto* image = MakeControl<TImage>(this, panel, entry.ImageName, 1, 1, 21, 21);
        image->SetAlign(alClient);
        image->SetCenter(true);
        // HighlightPanel colours the panel behind the image. An opaque picture would cover the
        // yellow and leave just the edge to show it.
        image->SetTransparent(true);
        LoadPicture(image->Picture(), entry.Picture);
        this->*entry.Panel = panel;
        this->*entry.Image = image;
    }

    // A row of caption and number that lights up as one. Without a bevel it looks like plain text
    // at rest, and HighlightPanel keeps it so.
    PanelAnalyzerPreset = MakeControl<TPanel>(this, analyzer, "PanelAnalyzerPreset", 8, 92, 119, 13);
    PanelAnalyzerPreset->SetBevelOuter(bvNone);
    LabelAnalyzerPreset = MakeControl<TLabel>(this, PanelAnalyzerPreset, "LabelAnalyzerPreset", 0, 0, 41, 13);
    LabelAnalyzerPreset->SetAlign(alLeft);
    LabelAnalyzerPresetNo = MakeRightLabel(this, PanelAnalyzerPreset, "LabelAnalyzerPresetNo", 80, 0, 39, 13);
    LabelAnalyzerPresetNo->SetAlign(alRight);
    // The same sign that HighlightPanel puts back when the row fades; the address row below starts
    // alike.
    LabelAnalyzerPresetNo->SetCaption("-");
    PanelAnalyzerPresetGoto = MakeControl<TPanel>(this, analyzer, "PanelAnalyzerPresetGoto", 8, 107, 39, 23);
    PanelAnalyzerPresetSet = MakeControl<TPanel>(this, analyzer, "PanelAnalyzerPresetSet", 48, 107, 39, 23);
    PanelAnalyzerPresetClear =
        MakeControl<TPanel>(this, analyzer, "PanelAnalyzerPresetClear", 88, 107, 39, 23);

    PanelAnalyzerDeviceID = MakeControl<TPanel>(this, analyzer, "PanelAnalyzerDeviceID", 8, 138, 119, 13);
    PanelAnalyzerDeviceID->SetBevelOuter(bvNone);
    LabelAnalyzerID = MakeControl<TLabel>(this, PanelAnalyzerDeviceID, "LabelAnalyzerID", 0, 0, 14, 13);
    LabelAnalyzerID->SetAlign(alLeft);
    LabelAnalyzerIDNo = MakeRightLabel(this, PanelAnalyzerDeviceID, "LabelAnalyzerIDNo", 80, 0, 39, 13);
    LabelAnalyzerIDNo->SetAlign(alRight);
    LabelAnalyzerIDNo->SetCaption("-");
    // These stand where the driver page has its address buttons, but only show which address a
    // frame carried.
    for (int i = 0; i < 10; ++i) {
        const AnsiString name = "PanelAnalyzerID" + IntToStr(i + 1);
        auto* panel = MakeControl<TPanel>(this, analyzer, name.c_str(), 136 + 19 * i, 0, 19, 17);
        panel->SetCaption(IntToStr(i + 1));
        this->*AnalyzerIDMembers[i] = panel;
    }

    PanelFramePelcoD = MakeControl<TPanel>(this, analyzer, "PanelFramePelcoD", 8, 159, 59, 23);
    PanelFramePelcoP = MakeControl<TPanel>(this, analyzer, "PanelFramePelcoP", 68, 159, 59, 23);
    PanelFrameNotRecognized = MakeControl<TPanel>(this, analyzer, "PanelFrameNotRecognized", 8, 186, 119, 23);

    // Same place, size and bevels as the joystick pane, because both paint boxes share one handler
    // and its fixed line at 93.
    PanelAnalyzerPane = MakeControl<TPanel>(this, analyzer, "PanelAnalyzerPane", 136, 18, 191, 191);
    PanelAnalyzerPane->SetBevelOuter(bvLowered);
    PanelAnalyzerPane->SetBevelInner(bvLowered);
    PanelAnalyzerPane->SetColor(clAppWorkSpace);
    PaintBoxAnalyzerPane =
        MakeControl<TPaintBox>(this, PanelAnalyzerPane, "PaintBoxAnalyzerPane", 2, 2, 187, 187);
    PaintBoxAnalyzerPane->SetAlign(alClient);
    PaintBoxAnalyzerPane->OnPaint = bind_front(&F::PaintBoxCrossPanePaint, this);
    // HighlightPanel later returns the knob to AnalyzerKnobRest with AnalyzerKnobSize, so 83 and
    // 25 have to agree with those constants or the knob would jump after its first use.
    PanelAnalyzerButton = MakeControl<TPanel>(this, PanelAnalyzerPane, "PanelAnalyzerButton", 83, 83, 25, 25);
    PanelAnalyzerButton->SetBevelInner(bvRaised);
    SetBold(PanelAnalyzerButton);

    // About page: title on top, the five lines at the bottom, the logo in between. The
    // bottom lines are made from the lowest up, so each goes above the one before.
    PanelAbout = MakeControl<TPanel>(this, TabSheetAbout, "PanelAbout", 0, 0, 336, 290);
    PanelAbout->SetBevelOuter(bvNone);
    PanelAbout->SetColor(clWhite);
    PanelAbout->SetAlign(alClient);
    LabelAboutTitle = MakeControl<TLabel>(this, PanelAbout, "LabelAboutTitle", 0, 0, 336, 49);
    LabelAboutTitle->SetAutoSize(false);
    LabelAboutTitle->SetAlign(alTop);
    LabelAboutTitle->SetAlignment(taCenter);
    LabelAboutTitle->SetLayout(tlBottom);
    LabelAboutTitle->Font()->SetHeight(-19);
    LabelAboutTitle->Font()->SetStyle(TFontStyles{fsBold});
    // A local table like CommandButtons, so that height, link style and member of a line stay
    // together.
    const struct {
        TLabel* F::*Member;
        const char* Name;
        int Height;
        bool Link;
    } aboutLines[] = {
        {&F::LabelFreewareInfo, "LabelFreewareInfo", 30, false},
        {&F::LabelAboutWebsite, "LabelAboutWebsite", 30, true},
        {&F::LabelCheckVersion, "LabelCheckVersion", 30, true},
        {&F::LabelCKormilYear, "LabelCKormilYear", 30, false},
        {&F::LabelProducentWebsite, "LabelProducentWebsite", 20, true},
    };
    // Counts up from the panel's lower edge: the tops come out at 260, 230, 200, 170 and 150. The
    // last is where the logo ends, 49 + 101, so a changed height calls for new bounds there.
    int bottom = 290;
    for (const auto& line : aboutLines) {
        bottom -= line.Height;
        auto* label = MakeControl<TLabel>(this, PanelAbout, line.Name, 0, bottom, 336, line.Height);
        label->SetAutoSize(false);
        label->SetAlign(alBottom);
        label->SetAlignment(taCenter);
        // Lets a longer text break within the fixed height, as the label does not grow.
        label->SetWordWrap(true);
        if (line.Link)
            MakeLink(label);
        this->*line.Member = label;
    }
    // Reached through the members, so these lines must stay after the loop that fills them.
    LabelProducentWebsite->SetCaption(AboutTexts::HomePageCaption);
    LabelProducentWebsite->OnClick = bind_front(&F::LabelProducentWebsiteClick, this);
    LabelCheckVersion->OnClick = bind_front(&F::LabelCheckVersionClick, this);
    LabelAboutWebsite->OnClick = bind_front(&F::LabelAboutWebsiteClick, this);
    ImageAboutLogoKormil = MakeControl<TImage>(this, PanelAbout, "ImageAboutLogoKormil", 0, 49, 336, 101);
    ImageAboutLogoKormil->SetAlign(alClient);
    ImageAboutLogoKormil->SetCenter(true);
    ImageAboutLogoKormil->SetTransparent(true);
    LoadPicture(ImageAboutLogoKormil->Picture(), AboutTexts::LogoResource);

    // Messages page.
    TabSheetMessages = MakePage(this, PageControlBottom, "TabSheetMessages");
    Memo = MakeControl<TMemo>(this, TabSheetMessages, "Memo", 0, 0, 336, 88);
    Memo->SetAlign(alClient);
    Memo->SetReadOnly(true);
    Memo->SetScrollBars(ssVertical);

    // Port settings page.
    TabSheetSettings = MakePage(this, PageControlBottom, "TabSheetSettings");
    LabelProtocol = MakeControl<TLabel>(this, TabSheetSettings, "LabelProtocol", 4, 8, 50, 13);
    ComboBoxProtocol = MakeControl<TComboBox>(this, TabSheetSettings, "ComboBoxProtocol", 60, 4, 73, 21);
    ComboBoxProtocol->SetStyle(csDropDownList);
    // The order fixes the item index: 0 is Pelco-D, the choice at the start, and 1 is Pelco-P.
    ComboBoxProtocol->Items()->Add("Pelco-D");
    ComboBoxProtocol->Items()->Add("Pelco-P");
    ComboBoxProtocol->SetItemIndex(0);
    CheckBoxShowCmd = MakeControl<TCheckBox>(this, TabSheetSettings, "CheckBoxShowCmd", 4, 36, 129, 17);
    CheckBoxDoubleStopCmd =
        MakeControl<TCheckBox>(this, TabSheetSettings, "CheckBoxDoubleStopCmd", 4, 60, 129, 17);

    // A page control within a page: the serial and the network settings take turns in the same
    // space.
    PageControlPortSettings =
        MakeControl<TPageControl>(this, TabSheetSettings, "PageControlPortSettings", 140, 0, 195, 87);
    PageControlPortSettings->OnChange = bind_front(&F::PageControlPortSettingsChange, this);
    TabSheetPortSettingsSerial = MakePage(this, PageControlPortSettings, "TabSheetPortSettingsSerial");
    LabelPort = MakeRightLabel(this, TabSheetPortSettingsSerial, "LabelPort", 0, 9, 69, 13);
    ComboBoxPort = MakeControl<TComboBox>(this, TabSheetPortSettingsSerial, "ComboBoxPort", 72, 5, 112, 21);
    // An editable list, so a port that is not in it can be typed; the rates below can only be
    // chosen.
    ComboBoxPort->SetStyle(csDropDown);
    ComboBoxPort->SetDropDownCount(16);
    // The event comes as the list opens, so its handler can renew the items just before they are
    // seen.
    ComboBoxPort->OnDropDown = bind_front(&F::ComboBoxPortDropDown, this);
    LabelBaudrate = MakeRightLabel(this, TabSheetPortSettingsSerial, "LabelBaudrate", 0, 38, 69, 13);
    ComboBoxSpeed =
        MakeControl<TComboBox>(this, TabSheetPortSettingsSerial, "ComboBoxSpeed", 72, 33, 112, 21);
    ComboBoxSpeed->SetStyle(csDropDownList);
    ComboBoxSpeed->SetDropDownCount(16);
    for (const char* rate : BaudRates)
        ComboBoxSpeed->Items()->Add(rate);
    ComboBoxSpeed->OnKeyPress = bind_front(&F::EditKeyPress, this);
    TabSheetPortSettingsTCP = MakePage(this, PageControlPortSettings, "TabSheetPortSettingsTCP");
    LabelRemoteHost = MakeRightLabel(this, TabSheetPortSettingsTCP, "LabelRemoteHost", 0, 9, 69, 13);
    EditRemoteHost = MakeControl<TEdit>(this, TabSheetPortSettingsTCP, "EditRemoteHost", 72, 5, 112, 21);
    LabelRemotePort = MakeRightLabel(this, TabSheetPortSettingsTCP, "LabelRemotePort", 0, 38, 69, 13);
    EditRemotePort = MakeControl<TEdit>(this, TabSheetPortSettingsTCP, "EditRemotePort", 72, 33, 112, 21);
    // Enough for 65535. The arrow keys stop there, but typed digits are not clamped, so 99999 can
    // be entered.
    EditRemotePort->SetMaxLength(5);
    // Only after both pages exist, since the index refers to them: 0 is the serial page.
    PageControlPortSettings->SetActivePageIndex(0);

    // Macros page.
    TabSheetMacros = MakePage(this, PageControlBottom, "TabSheetMacros");
    CheckBoxMacroPlay = MakeControl<TCheckBox>(this, TabSheetMacros, "CheckBoxMacroPlay", 8, 8, 113, 17);
    // Play and save start disabled while record and load are enabled, so recording or loading is
    // the first step open to the user.
    CheckBoxMacroPlay->SetEnabled(false);
    CheckBoxMacroPlay->OnClick = bind_front(&F::CheckBoxMacroPlayClick, this);
    CheckBoxMacroRecord = MakeControl<TCheckBox>(this, TabSheetMacros, "CheckBoxMacroRecord", 8, 28, 113, 17);
    CheckBoxMacroRecord->OnClick = bind_front(&F::CheckBoxMacroRecordClick, this);
    CheckBoxMacroLoop = MakeControl<TCheckBox>(this, TabSheetMacros, "CheckBoxMacroLoop", 128, 8, 57, 17);
    ButtonMacroLoad = MakeControl<TButton>(this, TabSheetMacros, "ButtonMacroLoad", 192, 6, 65, 21);
    ButtonMacroLoad->OnClick = bind_front(&F::ButtonMacroLoadClick, this);
    ButtonMacroSave = MakeControl<TButton>(this, TabSheetMacros, "ButtonMacroSave", 264, 6, 65, 21);
    ButtonMacroSave->SetEnabled(false);
    ButtonMacroSave->OnClick = bind_front(&F::ButtonMacroSaveClick, this);
    LabelMacroLengthLabel =
        MakeControl<TLabel>(this, TabSheetMacros, "LabelMacroLengthLabel", 192, 32, 75, 13);
    LabelMacroLength = MakeRightLabel(this, TabSheetMacros, "LabelMacroLength", 272, 32, 57, 13);
    LabelMacroLength->SetCaption("-");
    LabelMacroLengthTimeLabel =
        MakeControl<TLabel>(this, TabSheetMacros, "LabelMacroLengthTimeLabel", 192, 48, 60, 13);
    LabelMacroLengthTime = MakeRightLabel(this, TabSheetMacros, "LabelMacroLengthTime", 272, 48, 57, 13);
    LabelMacroLengthTime->SetCaption("-");
    LabelMacroPosLabel = MakeControl<TLabel>(this, TabSheetMacros, "LabelMacroPosLabel", 8, 52, 40, 13);
    LabelMacroPosLabel->SetEnabled(false);
    ProgressBarMacroPos =
        MakeControl<TProgressBar>(this, TabSheetMacros, "ProgressBarMacroPos", 8, 68, 321, 13);
    ProgressBarMacroPos->SetSmooth(true);
    ProgressBarMacroPos->SetMin(0);
    // With 0 to 100 the position is a percentage, whatever the length of the macro.
    ProgressBarMacroPos->SetMax(100);
    ProgressBarMacroPos->SetEnabled(false);

    // Server page.
    TabSheetServer = MakePage(this, PageControlBottom, "TabSheetServer");
    LabelLocalAddress = MakeControl<TLabel>(this, TabSheetServer, "LabelLocalAddress", 8, 4, 111, 13);
    ComboBoxLocalAddress =
        MakeControl<TComboBox>(this, TabSheetServer, "ComboBoxLocalAddress", 8, 20, 144, 21);
    ComboBoxLocalAddress->SetStyle(csDropDownList);
    ComboBoxLocalAddress->SetDropDownCount(32);
    // Like the port list, this one has no items yet and its handler is called as it opens.
    ComboBoxLocalAddress->OnDropDown = bind_front(&F::ComboBoxLocalAddressDropDown, this);
    LabelLocalPort = MakeControl<TLabel>(this, TabSheetServer, "LabelLocalPort", 160, 4, 22, 13);
    EditLocalPort = MakeControl<TEdit>(this, TabSheetServer, "EditLocalPort", 160, 20, 49, 21);
    EditLocalPort->SetMaxLength(5);
    EditLocalPort->SetText("80");
    // Both port fields are bound here, though EditRemotePort is on another page, because both must
    // exist first. EditKeyDown knows them by their pointers and lets them go up to 65535 instead
    // of 255.
    for (TEdit* edit : {EditRemotePort, EditLocalPort}) {
        edit->OnKeyDown = bind_front(&F::EditKeyDown, this);
        edit->OnKeyPress = bind_front(&F::EditKeyPress, this);
        edit->OnKeyUp = bind_front(&F::EditKeyUp, this);
    }
    CheckBoxServer = MakeControl<TCheckBox>(this, TabSheetServer, "CheckBoxServer", 8, 46, 145, 17);
    CheckBoxServer->OnClick = bind_front(&F::CheckBoxServerClick, this);
    CheckBoxAuthenticate =
        MakeControl<TCheckBox>(this, TabSheetServer, "CheckBoxAuthenticate", 8, 64, 145, 17);
    CheckBoxAuthenticate->OnClick = bind_front(&F::CheckBoxAuthenticateClick, this);
    LabelAuthUser = MakeControl<TLabel>(this, TabSheetServer, "LabelAuthUser", 222, 4, 60, 13);
    EditAuthUser = MakeControl<TEdit>(this, TabSheetServer, "EditAuthUser", 222, 20, 107, 21);
    EditAuthUser->SetMaxLength(32);
    LabelAuthPass = MakeControl<TLabel>(this, TabSheetServer, "LabelAuthPass", 222, 44, 35, 13);
    EditAuthPass = MakeControl<TEdit>(this, TabSheetServer, "EditAuthPass", 222, 60, 107, 21);
    EditAuthPass->SetMaxLength(32);
    EditAuthPass->SetPasswordChar('*');
    // Fixed at 50 by 34 between the port field and the login fields, so the text has to wrap
    // instead of widening the label.
    LabelPanelWWW = MakeControl<TLabel>(this, TabSheetServer, "LabelPanelWWW", 161, 46, 50, 34);
    LabelPanelWWW->SetAutoSize(false);
    LabelPanelWWW->SetAlignment(taCenter);
    LabelPanelWWW->SetLayout(tlCenter);
    LabelPanelWWW->SetWordWrap(true);
    MakeLink(LabelPanelWWW);
    // Starts disabled like the server it leads to. The click handler still asks ServerSocket for
    // the address itself and does nothing without one.
    LabelPanelWWW->SetEnabled(false);
    LabelPanelWWW->OnClick = bind_front(&F::LabelPanelWWWClick, this);

    PageControlTop->SetActivePageIndex(0);
    // Pages count in the order they were made: messages 0, settings 1, macros 2, server 3. The
    // window thus opens on the settings; a page added before them would shift this index.
    PageControlBottom->SetActivePageIndex(1);

    // The timers.
    TimerLoadSettings = MakeTimer(this, "TimerLoadSettings", 1, true);
    TimerLoadSettings->OnTimer = bind_front(&F::TimerLoadSettingsTimer, this);
    TimerMemoCleaner = MakeTimer(this, "TimerMemoCleaner", 10000, true);
    TimerMemoCleaner->OnTimer = bind_front(&F::TimerMemoCleanerTimer, this);
    // Off at first, as are the timers after it: they serve work that has to be started before a
    // tick makes sense.
    TimerDataReader = MakeTimer(this, "TimerDataReader", 250, false);
    TimerDataReader->OnTimer = bind_front(&F::TimerDataReaderTimer, this);
    TimerCommandRepeater = MakeTimer(this, "TimerCommandRepeater", 250, false);
    TimerCommandRepeater->OnTimer = bind_front(&F::TimerCommandRepeaterTimer, this);
    // The interval is also the fade step, read on the first tick; a value that does not divide
    // 1000 would push a panel's Tag below 0. The handler uses LitPanels without a null test, so
    // the timer may be enabled only once that list exists.
    TimerAnalyzerButtonsDisabler = MakeTimer(this, "TimerAnalyzerButtonsDisabler", 50, false);
    TimerAnalyzerButtonsDisabler->OnTimer = bind_front(&F::TimerAnalyzerButtonsDisablerTimer, this);
    TimerMacroPlaying = MakeTimer(this, "TimerMacroPlaying", 1000, false);
    TimerMacroPlaying->OnTimer = bind_front(&F::TimerMacroPlayingTimer, this);
    TimerMacroPlayingTime = MakeTimer(this, "TimerMacroPlayingTime", 200, false);
    TimerMacroPlayingTime->OnTimer = bind_front(&F::TimerMacroPlayingTimeTimer, this);
    TimerDisconnectWarningColorRemover = MakeTimer(this, "TimerDisconnectWarningColorRemover", 2000, false);
    TimerDisconnectWarningColorRemover->OnTimer =
        bind_front(&F::TimerDisconnectWarningColorRemoverTimer, this);
}
