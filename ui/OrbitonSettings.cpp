// The settings file beside the program.
#include "OrbitonUnit.h"

void TFormOrbiton::LoadSettings() {}

void TFormOrbiton::SaveSettings() {}
