// Operator controls: the speed, preset, user-command and address buttons and the wheel.
#include "EditCustomCommandUnit.h"
#include "OrbitonUnit.h"

std::uint8_t TFormOrbiton::ReadByteField(TEdit* Edit) {
    const int number = StrToIntDef(Edit->Text(), 0);
    Edit->SetText(IntToStr(number));
    return static_cast<std::uint8_t>(number & 0xFF);
}

// Every call is made whatever the one before returned.
void TFormOrbiton::SendStops(std::uint8_t Address) {
    SendStandardCommand(Address, cmdStop, 0);
    if (CheckBoxDoubleStopCmd->Checked())
        SendStandardCommand(Address, cmdStop, 0);
}

void TFormOrbiton::SpeedButtonMouseDown(TObject* Sender, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                        int /*X*/, int /*Y*/) {
    if (!CheckBoxConnect->Checked())
        return;
    auto* button = static_cast<TControl*>(Sender);
    const std::uint8_t address = ReadByteField(EditID);
    const std::uint8_t speed = ReadByteField(EditSpeed);
    SendStandardCommand(address, static_cast<TPelcoCommand>(button->Tag()), speed);
}

void TFormOrbiton::SpeedButtonMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                      int /*X*/, int /*Y*/) {
    if (!CheckBoxConnect->Checked())
        return;
    const std::uint8_t address = ReadByteField(EditID);
    SendStops(address);
}

// A set or clear choice holds for one press: the go-to choice comes back after it.
void TFormOrbiton::ButtonPresetClick(TObject* Sender) {
    if (!CheckBoxConnect->Checked())
        return;
    auto* button = static_cast<TControl*>(Sender);
    const std::uint8_t address = ReadByteField(EditID);
    SendStandardCommand(address, PresetAction, static_cast<std::uint8_t>(button->Tag() & 0xFF));
    RadioButtonGotoPreset->SetChecked(true);
}

void TFormOrbiton::ButtonCustomCommandClick(TObject* Sender) {
    if (!CheckBoxConnect->Checked())
        return;
    const int index = static_cast<TControl*>(Sender)->Tag();
    if (index < 0 || index >= CustomCommandCount)
        return;
    const TCustomCommand& command = CustomCommands[index];
    if (command.Type == ctUserCommand) {
        if (!SendBytes(command.Bytes, command.Size))
            ReportFailedSend();
        return;
    }
    const std::uint8_t address = ReadByteField(EditID);
    switch (command.Type) {
    case ctGotoPreset:
        SendStandardCommand(address, cmdGotoPreset, command.PresetID);
        break;
    case ctSetPreset:
        SendStandardCommand(address, cmdSetPreset, command.PresetID);
        break;
    case ctClearPreset:
        SendStandardCommand(address, cmdClearPreset, command.PresetID);
        break;
    default:
        break;
    }
}

// A right click edits the button's command, also while the link is closed; it never runs it.
void TFormOrbiton::ButtonCustomPresetMouseDown(TObject* Sender, TMouseButton Button, TShiftState /*Shift*/,
                                               int /*X*/, int /*Y*/) {
    if (Button != mbRight || FormEditCustomCommand == nullptr)
        return;
    auto* button = dynamic_cast<TButton*>(Sender);
    if (button == nullptr || button->Tag() < 0 || button->Tag() >= CustomCommandCount)
        return;
    TCustomCommand& stored = CustomCommands[button->Tag()];
    TCustomCommand command;
    command.Assign(stored);
    if (!FormEditCustomCommand->Execute(command))
        return;
    stored.Assign(command);
    button->SetCaption(stored.Caption);
}

void TFormOrbiton::RadioButtonGotoPresetClick(TObject* /*Sender*/) {
    PresetAction = cmdGotoPreset;
}

void TFormOrbiton::RadioButtonSetPresetClick(TObject* /*Sender*/) {
    PresetAction = cmdSetPreset;
}

void TFormOrbiton::RadioButtonClearPresetClick(TObject* /*Sender*/) {
    PresetAction = cmdClearPreset;
}

void TFormOrbiton::ButtonChangeIDClick(TObject* Sender) {
    EditID->SetText(static_cast<TControl*>(Sender)->Caption());
}

// One zoom pulse per wheel message. The pause holds the main thread, so nothing repeats the
// zoom frame before the stop; Handled stays as it came, so the focused control scrolls too.
void TFormOrbiton::FormMouseWheel(TObject* /*Sender*/, TShiftState /*Shift*/, int WheelDelta,
                                  TPoint /*MousePos*/, bool& /*Handled*/) {
    if (!CheckBoxConnect->Checked())
        return;
    const std::uint8_t address = ReadByteField(EditID);
    const std::uint8_t speed = ReadByteField(EditSpeed);
    SendStandardCommand(address, WheelDelta > 0 ? cmdZoomIn : cmdZoomOut, speed);
    Sleep(200);
    SendStops(address);
}
