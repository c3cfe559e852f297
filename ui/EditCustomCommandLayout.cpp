// The user-command dialog's form resource: its controls, places and event bindings, made
// in the tab order (name, kind, byte panel, OK, Cancel, preset panel).
#include "EditCustomCommandUnit.h"
#include "FormResource.h"

#include <functional>

namespace {

using F = TFormEditCustomCommand;

// Pointers to the members, so that a loop can fill the numbered fields: index i stands for Edit(i
// + 1). The order here has to follow the numbers.
TEdit* F::*const EditMembers[CustomCommandMaxBytes] = {&F::Edit1, &F::Edit2,  &F::Edit3,  &F::Edit4,
                                                       &F::Edit5, &F::Edit6,  &F::Edit7,  &F::Edit8,
                                                       &F::Edit9, &F::Edit10, &F::Edit11, &F::Edit12};
TLabel* F::*const LabelMembers[CustomCommandMaxBytes] = {&F::Label1, &F::Label2,  &F::Label3,  &F::Label4,
                                                         &F::Label5, &F::Label6,  &F::Label7,  &F::Label8,
                                                         &F::Label9, &F::Label10, &F::Label11, &F::Label12};

} // namespace

// Has to run before anything else in the constructor touches a control. The names given here
// matter as well: the constructor finds the byte fields and their labels again as "Edit1" to
// "Edit12" and "Label1" to "Label12".
void TFormEditCustomCommand::CreateComponents() {
    using std::bind_front;

    SetBorderStyle(bsToolWindow);
    SetBorderIcons(TBorderIcons{});
    SetPosition(poMainFormCenter);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    SetClientWidth(304);
    SetClientHeight(189);

    LabelCustomCommandName = MakeControl<TLabel>(this, this, "LabelCustomCommandName", 8, 6, 36, 13);
    EditCustomCommandName = MakeControl<TEdit>(this, this, "EditCustomCommandName", 8, 20, 288, 21);
    EditCustomCommandName->SetMaxLength(25);
    LabelUserCommand = MakeControl<TLabel>(this, this, "LabelUserCommand", 8, 46, 124, 13);
    ComboBoxStandardCommand = MakeControl<TComboBox>(this, this, "ComboBoxStandardCommand", 8, 60, 288, 21);
    ComboBoxStandardCommand->SetStyle(csDropDownList);
    ComboBoxStandardCommand->SetDropDownCount(20);
    ComboBoxStandardCommand->OnChange = bind_front(&F::ComboBoxStandardCommandChange, this);

    // Takes the same rectangle as PanelStandardCommand, so only one of the two may be visible at a
    // time; UpdateCommandPanels switches them.
    PanelUserCommand = MakeControl<TPanel>(this, this, "PanelUserCommand", 0, 86, 304, 70);
    PanelUserCommand->SetBevelOuter(bvNone);
    LabelCommandLabel = MakeControl<TLabel>(this, PanelUserCommand, "LabelCommandLabel", 8, 0, 48, 13);
    for (int i = 0; i < CustomCommandMaxBytes; ++i) {
        // A step of 24 leaves 2 pixels between fields 22 wide. The last one, i = 11, starts at 272
        // and ends at 294, inside the panel's 304.
        const int left = 8 + 24 * i;
        const AnsiString editName = "Edit" + IntToStr(i + 1);
        auto* edit = MakeControl<TEdit>(this, PanelUserCommand, editName.c_str(), left, 14, 22, 21);
        edit->SetColor(clWindow);
        // Two hexadecimal digits make one byte, and upper case matches the "%.2X" with which
        // Execute fills the field.
        edit->SetMaxLength(2);
        edit->SetCharCase(ecUpperCase);
        edit->SetText("00");
        edit->OnKeyPress = bind_front(&F::EditKeyPress, this);
        this->*EditMembers[i] = edit;
    }
    // A loop of its own, so that all the fields come before the labels in creation order. Each
    // label has the left edge and width of its field.
    for (int i = 0; i < CustomCommandMaxBytes; ++i) {
        const AnsiString labelName = "Label" + IntToStr(i + 1);
        auto* label = MakeControl<TLabel>(this, PanelUserCommand, labelName.c_str(), 8 + 24 * i, 36, 22, 13);
        // A fixed width is what gives the centred number room to stand under its field.
        label->SetAutoSize(false);
        label->SetAlignment(taCenter);
        label->SetCaption(IntToStr(i + 1));
        this->*LabelMembers[i] = label;
    }
    LabelCommandSizeLabel =
        MakeControl<TLabel>(this, PanelUserCommand, "LabelCommandSizeLabel", 8, 54, 100, 13);
    LabelCommandSizeValue =
        MakeControl<TLabel>(this, PanelUserCommand, "LabelCommandSizeValue", 112, 54, 18, 13);
    // Written by hand to match the scroll bar's starting position, as its handler does not run
    // during this setup.
    LabelCommandSizeValue->SetCaption("12");
    ScrollBarCommandSize =
        MakeControl<TScrollBar>(this, PanelUserCommand, "ScrollBarCommandSize", 136, 52, 160, 17);
    ScrollBarCommandSize->SetKind(sbHorizontal);
    // Position 12 in the range 1 to 12. Set before OnChange is bound, because the handler works on
    // ByteEdits, which the constructor fills only after this method returns.
    ScrollBarCommandSize->SetParams(12, 1, 12);
    ScrollBarCommandSize->OnChange = bind_front(&F::ScrollBarCommandSizeChange, this);

    ButtonOk = MakeControl<TButton>(this, this, "ButtonOk", 140, 160, 75, 25);
    ButtonOk->SetDefault(true);
    // Ends ShowModal with the one result for which Execute writes the command back.
    ButtonOk->SetModalResult(mrOk);
    ButtonCancel = MakeControl<TButton>(this, this, "ButtonCancel", 221, 160, 75, 25);
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);

    PanelStandardCommand = MakeControl<TPanel>(this, this, "PanelStandardCommand", 0, 86, 304, 70);
    PanelStandardCommand->SetBevelOuter(bvNone);
    // Hidden to agree with the first kind in the list, the user command, which the constructor
    // selects.
    PanelStandardCommand->SetVisible(false);
    LabelNumber = MakeControl<TLabel>(this, PanelStandardCommand, "LabelNumber", 8, 0, 36, 13);
    ComboBoxPresetNumber =
        MakeControl<TComboBox>(this, PanelStandardCommand, "ComboBoxPresetNumber", 8, 14, 150, 21);
    // A pick-only list, so that the row chosen can serve directly as the preset number.
    ComboBoxPresetNumber->SetStyle(csDropDownList);
    ComboBoxPresetNumber->SetDropDownCount(16);
    // A fixed-width font keeps the decimal and hexadecimal columns of the rows in line.
    ComboBoxPresetNumber->Font()->SetName("Courier New");
}
