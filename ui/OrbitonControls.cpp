// Operator controls: the speed, preset, user-command and address buttons and the wheel.
#include "EditCustomCommandUnit.h"
#include "OrbitonUnit.h"

void TFormOrbiton::SpeedButtonMouseDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                        int /*X*/, int /*Y*/) {}

void TFormOrbiton::SpeedButtonMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                      int /*X*/, int /*Y*/) {}

void TFormOrbiton::ButtonPresetClick(TObject* /*Sender*/) {}

void TFormOrbiton::ButtonCustomCommandClick(TObject* /*Sender*/) {}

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

void TFormOrbiton::RadioButtonGotoPresetClick(TObject* /*Sender*/) {}

void TFormOrbiton::RadioButtonSetPresetClick(TObject* /*Sender*/) {}

void TFormOrbiton::RadioButtonClearPresetClick(TObject* /*Sender*/) {}

void TFormOrbiton::ButtonChangeIDClick(TObject* /*Sender*/) {}

void TFormOrbiton::FormMouseWheel(TObject* /*Sender*/, TShiftState /*Shift*/, int /*WheelDelta*/,
                                  TPoint /*MousePos*/, bool& /*Handled*/) {}
