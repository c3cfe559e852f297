// The embedded HTTP server: switching it on and off, its addresses and its page.
#include "OrbitonUnit.h"

void TFormOrbiton::CheckBoxServerClick(TObject* /*Sender*/) {}

void TFormOrbiton::ComboBoxLocalAddressDropDown(TObject* /*Sender*/) {}

void TFormOrbiton::CheckBoxAuthenticateClick(TObject* /*Sender*/) {}

void TFormOrbiton::LoadWebPage() {}
