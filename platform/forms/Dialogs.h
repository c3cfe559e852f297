// The file prompts of the windowed class library.
#pragma once

#include "SysUtils.h"

// An open dialog, or a save dialog that asks before it overwrites a file. filter is the
// class library's "description|pattern|description|pattern..." text; defaultExt is added to
// a name typed without one; title empty gives the dialog's own. fileName gives the name to
// start from and takes the chosen file; true when the user confirmed.
bool PromptForFileName(AnsiString& fileName, const AnsiString& filter = "", const AnsiString& defaultExt = "",
                       const AnsiString& title = "", const AnsiString& initialDir = "",
                       bool saveDialog = false);

// The class library's filter text in Qt's form: "description (pattern);;...". The all-files
// pattern "*.*" becomes "*", which matches names without a dot too, as it does on Windows.
AnsiString QtFileFilter(const AnsiString& filter);
