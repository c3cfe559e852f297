// Keyboard shortcuts and the numeric fields.
#include "OrbitonUnit.h"

void TFormOrbiton::FormKeyDown(TObject* /*Sender*/, WORD& /*Key*/, TShiftState /*Shift*/) {}

void TFormOrbiton::FormKeyUp(TObject* /*Sender*/, WORD& /*Key*/, TShiftState /*Shift*/) {}

void TFormOrbiton::EditKeyDown(TObject* /*Sender*/, WORD& /*Key*/, TShiftState /*Shift*/) {}

void TFormOrbiton::EditKeyUp(TObject* /*Sender*/, WORD& /*Key*/, TShiftState /*Shift*/) {}

void TFormOrbiton::EditKeyPress(TObject* /*Sender*/, char& /*Key*/) {}

void TFormOrbiton::EditCustomPresetNChange(TObject* /*Sender*/) {}
