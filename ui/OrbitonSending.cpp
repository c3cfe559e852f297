// Command sending: frames on the active link, their repetition and the disconnect warning.
#include "OrbitonUnit.h"

void TFormOrbiton::TimerCommandRepeaterTimer(TObject* /*Sender*/) {}

void TFormOrbiton::TimerDisconnectWarningColorRemoverTimer(TObject* /*Sender*/) {}
