#include "Base64unit.h"

#include "SecureMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

// -1 for characters outside the alphabet; "=" is handled by the caller.
int AlphabetValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

void Base64DecodeQuad(unsigned char* out, const char* in) {
    unsigned accumulator = 0;
    for (int i = 0; i < 4; ++i) {
        const int value = AlphabetValue(in[i]);
        if (value >= 0)
            accumulator = accumulator * 64 + static_cast<unsigned>(value);
        else if (in[i] == '=')
            accumulator *= 64;
    }
    out[0] = static_cast<unsigned char>(accumulator >> 16);
    out[1] = static_cast<unsigned char>(accumulator >> 8);
    out[2] = static_cast<unsigned char>(accumulator);
}

int Base64Decode(const char* input, unsigned char** output) {
    *output = nullptr;
    std::size_t n = 0;
    while (input[n] != '\0' && input[n] != '=')
        ++n;
    std::size_t pad = 0;
    if (input[n] == '=')
        pad = input[n + 1] == '=' ? 2 : 1;
    const std::size_t groups = (n + pad) / 4;
    if (groups == 0)
        return 0;
    // Beyond what an int can count there is nothing sensible to return.
    if (groups > static_cast<std::size_t>((0x7fffffff - 4) / 3))
        return 0;
    const std::size_t length = 3 * groups - pad;
    auto* buffer = static_cast<unsigned char*>(std::malloc(length + 4));
    if (buffer == nullptr)
        return 0;
    for (std::size_t g = 0; g + 1 < groups; ++g)
        Base64DecodeQuad(buffer + 3 * g, input + 4 * g);
    // The pad count is taken off the last group read, even when the group that held
    // the pad was dropped as too short.
    unsigned char last[3];
    Base64DecodeQuad(last, input + 4 * (groups - 1));
    std::memcpy(buffer + 3 * (groups - 1), last, 3 - pad);
    buffer[length] = 0;
    *output = buffer;
    return static_cast<int>(length);
}

bool Base64DecodeString(AnsiString& text) {
    unsigned char* buffer = nullptr;
    const int length = Base64Decode(text.c_str(), &buffer);
    if (buffer == nullptr)
        return false;
    // The decoded text is usually a password: leave no copy behind in freed memory.
    SecureWipe(text);
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    SecureWipe(buffer, static_cast<std::size_t>(length));
    std::free(buffer);
    return true;
}
