// Link management: opening and closing the serial or TCP link.
#include "OrbitonUnit.h"

void TFormOrbiton::CheckBoxConnectClick(TObject* /*Sender*/) {}

void TFormOrbiton::ComboBoxPortDropDown(TObject* /*Sender*/) {}

void TFormOrbiton::PageControlPortSettingsChange(TObject* /*Sender*/) {}
