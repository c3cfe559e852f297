// The user-command dialog: filling it from a command, its field rules and writing back.
#include "EditCustomCommandUnit.h"

#include "Common.h"

#include <algorithm>

TFormEditCustomCommand* FormEditCustomCommand = nullptr;

// The order matters: the controls are made first, then found by name into ByteEdits and
// ByteLabels, which the handlers and Execute index from 0.
TFormEditCustomCommand::TFormEditCustomCommand(TComponent* Owner) : TForm(Owner) {
    CreateComponents();
    EnableDoubleBuffering(this);
    // Edit1 to Edit12 go to indexes 0 to 11, and each gets its index as Tag.
    FindNumberedComponents(this, ByteEdits, CustomCommandMaxBytes, "Edit", true, 1);
    FindNumberedComponents(this, ByteLabels, CustomCommandMaxBytes, "Label", true, 1);

    // Execute casts the row to TCustomCommandType and back, so the rows have to keep the order of
    // that type's values.
    TStrings* kinds = ComboBoxStandardCommand->Items();
    kinds->BeginUpdate();
    kinds->Add("Komenda użytkownika");
    kinds->Add("Preset: idź");
    kinds->Add("Preset: ustaw");
    kinds->Add("Preset: wyczyść");
    kinds->EndUpdate();
    ComboBoxStandardCommand->SetItemIndex(0);

    TStringList presets;
    // Row i holds number i over the full range of a byte, so ItemIndex is the PresetID itself. Row
    // 31 ends in "31 - 0x1F".
    for (int i = 0; i <= 255; ++i)
        presets.Add(Format("   %3i - 0x%.2X", i, i));
    ComboBoxPresetNumber->Items()->Assign(&presets);

    SetCaption("Edycja komendy");
    LabelCustomCommandName->SetCaption("Nazwa:");
    LabelUserCommand->SetCaption("Komenda predefiniowana:");
    LabelNumber->SetCaption("Numer:");
    LabelCommandLabel->SetCaption("Komenda:");
    LabelCommandSizeLabel->SetCaption("Rozmiar komendy:");
    ButtonOk->SetCaption("OK");
    ButtonCancel->SetCaption("Anuluj");
}

// Changes command only when the dialog closes with OK; otherwise it returns false and leaves it as
// it was. A size of 0 opens as 12 bytes of "00", since the scroll bar starts at 1, and OK then
// stores 12.
bool TFormEditCustomCommand::Execute(TCustomCommand& command) {
    // A count above 12 can only come from a hand-edited settings file.
    const int size = std::min<int>(command.Size, CustomCommandMaxBytes);
    EditCustomCommandName->SetText(command.Caption);
    for (int i = 0; i < CustomCommandMaxBytes; ++i)
        ByteEdits[i]->SetText(i < size ? Format("%.2X", command.Bytes[i]) : AnsiString("00"));
    // Runs ScrollBarCommandSizeChange only when the position moves; otherwise the fields
    // already stand as that position wants them.
    ScrollBarCommandSize->SetPosition(size == 0 ? CustomCommandMaxBytes : size);
    ComboBoxStandardCommand->SetItemIndex(command.Type);
    ComboBoxPresetNumber->SetItemIndex(command.PresetID);
    // Called directly, so the panels fit the kind just set whether or not setting it raised
    // OnChange.
    UpdateCommandPanels();
    SetActiveControl(EditCustomCommandName);

    if (ShowModal() != mrOk)
        return false;

    command.Type = static_cast<TCustomCommandType>(ComboBoxStandardCommand->ItemIndex());
    command.Caption = EditCustomCommandName->Text();
    // Stored before the loop, which uses the new size to decide which bytes are read and which
    // become 0. An empty field also gives 0, and a single "7" gives 7.
    command.Size = static_cast<std::uint8_t>(ScrollBarCommandSize->Position());
    for (int i = 0; i < CustomCommandMaxBytes; ++i)
        command.Bytes[i] = i < command.Size ? static_cast<std::uint8_t>(HexToIntDef(ByteEdits[i]->Text(), 0))
                                            : std::uint8_t{0};
    command.PresetID = static_cast<std::uint8_t>(ComboBoxPresetNumber->ItemIndex());
    return true;
}

// At position 3, fields 0 to 2 are enabled and 3 to 11 are disabled and set to "00", so bytes cut
// off do not return when the size grows again.
void TFormEditCustomCommand::ScrollBarCommandSizeChange(TObject* /*Sender*/) {
    const int n = ScrollBarCommandSize->Position();
    LabelCommandSizeValue->SetCaption(IntToStr(n));
    for (int i = 0; i < CustomCommandMaxBytes; ++i)
        SetByteEditEnabled(i, i < n, true);
    for (int i = std::max(n, 0); i < CustomCommandMaxBytes; ++i)
        ByteEdits[i]->SetText("00");
}

void TFormEditCustomCommand::ComboBoxStandardCommandChange(TObject* /*Sender*/) {
    UpdateCommandPanels();
}

void TFormEditCustomCommand::EditKeyPress(TObject* /*Sender*/, char& Key) {
    const bool hex = (Key >= '0' && Key <= '9') || (Key >= 'a' && Key <= 'f') || (Key >= 'A' && Key <= 'F');
    // Key 8 is backspace; setting Key to 0 drops the character.
    if (!hex && Key != 8)
        Key = 0;
}

void TFormEditCustomCommand::UpdateCommandPanels() {
    // Every kind but the user command shares the preset panel.
    const bool user = ComboBoxStandardCommand->ItemIndex() == ctUserCommand;
    PanelUserCommand->SetVisible(user);
    PanelStandardCommand->SetVisible(!user);
}

// An index outside the array is ignored. clear matters only when disabling; enabling leaves the
// text alone.
void TFormEditCustomCommand::SetByteEditEnabled(int index, bool enabled, bool clear) {
    if (index < 0 || index >= CustomCommandMaxBytes)
        return;
    TEdit* edit = ByteEdits[index];
    edit->SetEnabled(enabled);
    edit->SetColor(enabled ? clWindow : clBtnFace);
    if (!enabled && clear)
        edit->SetText("00");
    ByteLabels[index]->SetEnabled(enabled);
}
