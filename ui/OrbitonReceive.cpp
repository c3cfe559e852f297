// Receive path: reading the link, and the queued web commands.
#include "OrbitonUnit.h"

void TFormOrbiton::TimerDataReaderTimer(TObject* /*Sender*/) {}
