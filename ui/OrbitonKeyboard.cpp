// Keyboard shortcuts and the numeric fields.
#include "OrbitonUnit.h"

#include <algorithm>

// Ctrl and a key: the keypad and Page Up/Down press the speed buttons, F1..F12 and Home run
// user commands, the digits press presets. The key is not discarded: the focused control
// gets it too.
TSpeedButton* TFormOrbiton::ShortcutSpeedButton(WORD Key) {
    switch (Key) {
    case VK_NUMPAD1:
        return SpeedButtonLeftDown;
    case VK_NUMPAD2:
        return SpeedButtonDown;
    case VK_NUMPAD3:
        return SpeedButtonRightDown;
    case VK_NUMPAD4:
        return SpeedButtonLeft;
    case VK_NUMPAD5:
        return SpeedButtonStop;
    case VK_NUMPAD6:
        return SpeedButtonRight;
    case VK_NUMPAD7:
        return SpeedButtonLeftUp;
    case VK_NUMPAD8:
        return SpeedButtonUp;
    case VK_NUMPAD9:
        return SpeedButtonRightUp;
    case VK_ADD:
        return SpeedButtonZoomIn;
    case VK_SUBTRACT:
        return SpeedButtonZoomOut;
    case VK_MULTIPLY:
        return SpeedButtonFocusFar;
    case VK_DIVIDE:
        return SpeedButtonFocusNear;
    case VK_PRIOR:
        return SpeedButtonIrisOpen;
    case VK_NEXT:
        return SpeedButtonIrisClose;
    default:
        return nullptr;
    }
}

void TFormOrbiton::FormKeyDown(TObject* /*Sender*/, WORD& Key, TShiftState Shift) {
    if (!Shift.Contains(ssCtrl))
        return;
    if (TSpeedButton* button = ShortcutSpeedButton(Key)) {
        SpeedButtonMouseDown(button, mbLeft, Shift, 0, 0);
    } else if (Key >= VK_F1 && Key <= VK_F12) {
        CustomCommandButtons[Key - VK_F1]->Click();
    } else if (Key == VK_HOME) {
        CustomCommandButtons[0]->Click();
    } else if (Key >= '1' && Key <= '9') {
        PresetButtons[Key - '1']->Click();
    } else if (Key == '0') {
        PresetButtons[9]->Click();
    }
}

// Keypad 5 sends a stop on release as well, though the stop button has no release of its own.
void TFormOrbiton::FormKeyUp(TObject* /*Sender*/, WORD& Key, TShiftState Shift) {
    if (!Shift.Contains(ssCtrl))
        return;
    if (TSpeedButton* button = ShortcutSpeedButton(Key))
        SpeedButtonMouseUp(button, mbLeft, Shift, 0, 0);
}

// Up and Down step a number field within its own limits; typed text is not clamped.
void TFormOrbiton::EditKeyDown(TObject* Sender, WORD& Key, TShiftState /*Shift*/) {
    if (Key != VK_UP && Key != VK_DOWN)
        return;
    auto* edit = dynamic_cast<TEdit*>(Sender);
    if (edit == nullptr)
        return;
    int low = 0;
    int high = 255;
    if (edit == EditSpeed)
        low = 1, high = 63;
    else if (edit == EditLocalPort || edit == EditRemotePort)
        high = 65535;
    const int number = StrToIntDef(edit->Text(), 0);
    // The sum in 64 bits: the field may hold the largest int.
    const long long stepped = static_cast<long long>(number) + (Key == VK_UP ? 1 : -1);
    edit->SetText(IntToStr(std::clamp<long long>(stepped, low, high)));
    Key = 0;
}

void TFormOrbiton::EditKeyUp(TObject* /*Sender*/, WORD& Key, TShiftState /*Shift*/) {
    if (Key == VK_UP || Key == VK_DOWN)
        Key = 0;
}

// Digits and Backspace only.
void TFormOrbiton::EditKeyPress(TObject* /*Sender*/, char& Key) {
    if ((Key < '0' || Key > '9') && Key != 8)
        Key = 0;
}

void TFormOrbiton::EditCustomPresetNChange(TObject* /*Sender*/) {
    int number = StrToIntDef(EditCustomPresetN->Text(), 1);
    if (number < 0 || number > 255) {
        number = number < 0 ? 0 : 255;
        // Runs this handler once more, now in range.
        EditCustomPresetN->SetText(IntToStr(number));
    }
    ButtonCustomPresetN->SetCaption(IntToStr(number));
    ButtonCustomPresetN->SetTag(number);
}
