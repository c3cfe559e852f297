// Opening a document or web address with the desktop's default program.
#pragma once

#include "SysUtils.h"

// Starts xdg-open with target as its one argument (never through a shell) and returns at
// once; false when the program could not be started. The child is reaped when it ends.
bool ShellOpenDocument(const AnsiString& target);
