// Frame analyzer: decoding received frames on the analyzer page.
#include "OrbitonUnit.h"

void TFormOrbiton::TimerAnalyzerButtonsDisablerTimer(TObject* /*Sender*/) {}

void TFormOrbiton::ClearAnalyzerHighlights() {}
