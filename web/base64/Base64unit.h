// Base64 decoding (standard alphabet, "=" pad) for the credentials of a Basic login.
// Lenient by design: whole groups of four are decoded, a short tail is dropped.
#pragma once

#include "SysUtils.h"

// Writes the three bytes of one group of four characters. A character outside the
// alphabet takes no six-bit place; "=" takes one with the value 0.
void Base64DecodeQuad(unsigned char* out, const char* in);

// Decodes the zero-terminated text into a new buffer (malloc) that holds the bytes and
// one zero byte behind them; the caller frees it. The result is the byte count; when it
// is 0, *output is null.
int Base64Decode(const char* input, unsigned char** output);

// Replaces text by its decoded bytes; false (text unchanged) when nothing was decoded.
bool Base64DecodeString(AnsiString& text);
