// The user-command dialog's form resource: its controls, places and event bindings, made
// in the tab order (name, kind, byte panel, OK, Cancel, preset panel).
#include "EditCustomCommandUnit.h"

#include <functional>

namespace {

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
    T* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

using F = TFormEditCustomCommand;

TEdit* F::*const EditMembers[CustomCommandMaxBytes] = {&F::Edit1, &F::Edit2,  &F::Edit3,  &F::Edit4,
                                                       &F::Edit5, &F::Edit6,  &F::Edit7,  &F::Edit8,
                                                       &F::Edit9, &F::Edit10, &F::Edit11, &F::Edit12};
TLabel* F::*const LabelMembers[CustomCommandMaxBytes] = {&F::Label1, &F::Label2,  &F::Label3,  &F::Label4,
                                                         &F::Label5, &F::Label6,  &F::Label7,  &F::Label8,
                                                         &F::Label9, &F::Label10, &F::Label11, &F::Label12};

} // namespace

void TFormEditCustomCommand::CreateComponents() {
    using std::bind_front;

    SetBorderStyle(bsToolWindow);
    SetBorderIcons(TBorderIcons{});
    SetPosition(poMainFormCenter);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    SetClientWidth(304);
    SetClientHeight(189);

    LabelCustomCommandName = Make<TLabel>(this, this, "LabelCustomCommandName", 8, 6, 36, 13);
    EditCustomCommandName = Make<TEdit>(this, this, "EditCustomCommandName", 8, 20, 288, 21);
    EditCustomCommandName->SetMaxLength(25);
    LabelUserCommand = Make<TLabel>(this, this, "LabelUserCommand", 8, 46, 124, 13);
    ComboBoxStandardCommand = Make<TComboBox>(this, this, "ComboBoxStandardCommand", 8, 60, 288, 21);
    ComboBoxStandardCommand->SetStyle(csDropDownList);
    ComboBoxStandardCommand->SetDropDownCount(20);
    ComboBoxStandardCommand->OnChange = bind_front(&F::ComboBoxStandardCommandChange, this);

    PanelUserCommand = Make<TPanel>(this, this, "PanelUserCommand", 0, 86, 304, 70);
    PanelUserCommand->SetBevelOuter(bvNone);
    LabelCommandLabel = Make<TLabel>(this, PanelUserCommand, "LabelCommandLabel", 8, 0, 48, 13);
    for (int i = 0; i < CustomCommandMaxBytes; ++i) {
        const int left = 8 + 24 * i;
        const AnsiString editName = "Edit" + IntToStr(i + 1);
        auto* edit = Make<TEdit>(this, PanelUserCommand, editName.c_str(), left, 14, 22, 21);
        edit->SetColor(clWindow);
        edit->SetMaxLength(2);
        edit->SetCharCase(ecUpperCase);
        edit->SetText("00");
        edit->OnKeyPress = bind_front(&F::EditKeyPress, this);
        this->*EditMembers[i] = edit;
    }
    for (int i = 0; i < CustomCommandMaxBytes; ++i) {
        const AnsiString labelName = "Label" + IntToStr(i + 1);
        auto* label = Make<TLabel>(this, PanelUserCommand, labelName.c_str(), 8 + 24 * i, 36, 22, 13);
        label->SetAutoSize(false);
        label->SetAlignment(taCenter);
        label->SetCaption(IntToStr(i + 1));
        this->*LabelMembers[i] = label;
    }
    LabelCommandSizeLabel = Make<TLabel>(this, PanelUserCommand, "LabelCommandSizeLabel", 8, 54, 100, 13);
    LabelCommandSizeValue = Make<TLabel>(this, PanelUserCommand, "LabelCommandSizeValue", 112, 54, 18, 13);
    LabelCommandSizeValue->SetCaption("12");
    ScrollBarCommandSize = Make<TScrollBar>(this, PanelUserCommand, "ScrollBarCommandSize", 136, 52, 160, 17);
    ScrollBarCommandSize->SetKind(sbHorizontal);
    ScrollBarCommandSize->SetParams(12, 1, 12);
    ScrollBarCommandSize->OnChange = bind_front(&F::ScrollBarCommandSizeChange, this);

    ButtonOk = Make<TButton>(this, this, "ButtonOk", 140, 160, 75, 25);
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(mrOk);
    ButtonCancel = Make<TButton>(this, this, "ButtonCancel", 221, 160, 75, 25);
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);

    PanelStandardCommand = Make<TPanel>(this, this, "PanelStandardCommand", 0, 86, 304, 70);
    PanelStandardCommand->SetBevelOuter(bvNone);
    PanelStandardCommand->SetVisible(false);
    LabelNumber = Make<TLabel>(this, PanelStandardCommand, "LabelNumber", 8, 0, 36, 13);
    ComboBoxPresetNumber =
        Make<TComboBox>(this, PanelStandardCommand, "ComboBoxPresetNumber", 8, 14, 150, 21);
    ComboBoxPresetNumber->SetStyle(csDropDownList);
    ComboBoxPresetNumber->SetDropDownCount(16);
    ComboBoxPresetNumber->Font()->SetName("Courier New");
}
