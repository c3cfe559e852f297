// String conversions and the exception base of the class library.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

// Counted 8-bit string; UTF-8 throughout.
using AnsiString = std::string;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// The class library's integer reading: optional leading blanks and sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x" (either case); nothing may follow.
// Decimal values keep to the signed 32-bit range; hexadecimal ones take up to eight
// significant digits and wrap into it ("$FFFFFFFF" is -1). Anything else gives def.
int StrToIntDef(const AnsiString& text, int def);
// Same rules; false when the text is no integer.
bool TryStrToInt(const AnsiString& text, int& value);

AnsiString IntToStr(long long value);

// True for an existing file that is no directory.
bool FileExists(const AnsiString& fileName);
// The name with its extension (from the last "." after the last "/") replaced by ext, or
// ext added when it has none.
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& ext);
// The directory part of a path with its trailing "/"; empty when it has none.
AnsiString ExtractFilePath(const AnsiString& fileName);
// The system's text for an errno value.
AnsiString SysErrorMessage(int code);

// printf-style formatting into a string.
AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
AnsiString FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
