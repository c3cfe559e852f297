// The reading rule of a macro line: its delay and its bytes.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <vector>

// Separates the delay of a macro line from its bytes: one blank.
extern const AnsiString MacroSeparator;

// The delay in milliseconds: the number before the first separator, 1 when there is none,
// when the line begins with the separator, or when the number is 0 or unreadable. A
// hand-edited negative delay comes back as it stands.
int MacroLineDelay(const AnsiString& line);

// The bytes after the first separator (the whole line when it has none), one per group of
// three characters cut by position; a group is read as hexadecimal with its blanks and
// control characters trimmed, and anything unreadable gives 0. A character is counted as
// one however many bytes it takes in UTF-8.
std::vector<std::uint8_t> MacroLineBytes(const AnsiString& line);
