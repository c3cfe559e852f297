// Macro recorder and player.
#include "OrbitonUnit.h"

void TFormOrbiton::CheckBoxMacroPlayClick(TObject* /*Sender*/) {}

void TFormOrbiton::CheckBoxMacroRecordClick(TObject* /*Sender*/) {}

void TFormOrbiton::ButtonMacroLoadClick(TObject* /*Sender*/) {}

void TFormOrbiton::ButtonMacroSaveClick(TObject* /*Sender*/) {}

void TFormOrbiton::TimerMacroPlayingTimer(TObject* /*Sender*/) {}

void TFormOrbiton::TimerMacroPlayingTimeTimer(TObject* /*Sender*/) {}

void TFormOrbiton::MacroListChange(TObject* /*Sender*/) {}

void TFormOrbiton::RecordMacroCommand(const unsigned char* /*Data*/, unsigned /*Count*/) {}
