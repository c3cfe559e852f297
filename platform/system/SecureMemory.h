// Handling of secrets (passwords) in memory.
#pragma once

#include "SysUtils.h"

#include <cstddef>

// True iff both texts hold the same bytes; the time taken depends on the lengths alone,
// not on where the texts differ.
bool SecureEquals(const AnsiString& a, const AnsiString& b);

// Overwrites memory with zeros in a way the compiler cannot leave out.
void SecureWipe(void* data, std::size_t size);
// Overwrites the text's characters, then empties it.
void SecureWipe(AnsiString& text);
