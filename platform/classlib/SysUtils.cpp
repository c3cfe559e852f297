/*
 * Turns text into 32-bit integers and back, builds printf-style strings, cuts up paths by their
 * last slash and dot, and gives the text of an errno value. StrToIntDef rests on TryStrToInt, and
 * Format hands its arguments on to FormatV. Nothing is kept between calls, and failures come back
 * as results: false, a default or an empty string.
 */
#include "SysUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool TryStrToInt(const AnsiString& text, int& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Only blanks are skipped, and only here: a tab, or a blank after the sign or the digits,
    // makes the text no integer.
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses empty text, a lone sign and a bare prefix such as "$" or "0x", which would otherwise
    // read as 0.
    if (i == n)
        return false;
    std::uint32_t magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
        if (hex) {
            // Eight significant digits fill the 32 bits; a ninth is too many.
            if (magnitude > 0x0FFFFFFFu)
                return false;
            magnitude = magnitude << 4 | digit;
        } else {
            // The bound is 214748364, so one more digit gives at most 2147483649 and cannot
            // overflow 32 bits. "2147483648" passes here; the range check below accepts it only
            // with a minus.
            if (magnitude > 0x7FFFFFFFu / 10)
                return false;
            magnitude = magnitude * 10 + digit;
        }
    }
    // Decimal keeps to the signed range; hexadecimal takes the 32 bits as they are, so
    // $FFFFFFFF is -1, and a sign in front negates the wrapped value.
    if (!hex && magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return false;
    // Negating in unsigned arithmetic keeps -2147483648 well defined. On every false return value
    // is left untouched.
    value = static_cast<int>(negative ? 0u - magnitude : magnitude);
    return true;
}

int StrToIntDef(const AnsiString& text, int def) {
    int value;
    return TryStrToInt(text, value) ? value : def;
}

AnsiString IntToStr(long long value) {
    return std::to_string(value);
}

AnsiString FormatV(const char* format, va_list args) {
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // second call.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return AnsiString();
    // needed leaves out the closing null: 255 characters still fit the small buffer, 256 take the
    // second pass.
    if (static_cast<std::size_t>(needed) < sizeof small)
        return AnsiString(small, needed);
    AnsiString result(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(result.data(), result.size() + 1, format, args);
    return result;
}

AnsiString Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AnsiString result = FormatV(format, args);
    va_end(args);
    return result;
}

bool FileExists(const AnsiString& fileName) {
    struct stat info {};
    return stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& ext) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    // A dot in a folder's name is no extension.
    if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash))
        return fileName + ext;
    // ext brings its own dot: "a/b.ini" with ".bak" becomes "a/b.bak".
    return fileName.substr(0, dot) + ext;
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    const std::size_t slash = fileName.rfind('/');
    return slash == AnsiString::npos ? AnsiString() : fileName.substr(0, slash + 1);
}

AnsiString SysErrorMessage(int code) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}
