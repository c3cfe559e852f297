// The macro line reader over any line: the delay is never 0 and agrees with a plain number
// before the separator, there is one byte per group of three characters, and a line in the
// recorder's own layout reads back as the delay and the bytes it was written from.
#include "MacroLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters as the reader counts them: the first byte always starts one, and so does every
// byte that is no UTF-8 continuation byte.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 0 || !IsContinuation(text[i]))
            ++count;
    return count;
}

void CheckAnyLine(const std::string& line) {
    const int delay = MacroLineDelay(line);
    if (delay == 0)
        std::abort();
    const std::size_t separator = line.find(' ');
    if ((separator == std::string::npos || separator == 0) && delay != 1)
        std::abort();
    // Up to nine plain digits are always a number.
    if (separator != std::string::npos && separator > 0 && separator <= 9 &&
        line.find_first_not_of("0123456789") == separator) {
        const int value = std::atoi(line.substr(0, separator).c_str());
        if (delay != (value == 0 ? 1 : value))
            std::abort();
    }

    const std::string rest = separator == std::string::npos ? line : line.substr(separator + 1);
    if (MacroLineBytes(line).size() != (CharacterCount(rest) + 2) / 3)
        std::abort();
}

// The recorder writes "%u" and then " %.2X" for each byte of a block of at least one.
void CheckRecorderLine(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return;
    const unsigned delay = static_cast<unsigned>(data[0]) | static_cast<unsigned>(data[1]) << 8 |
                           static_cast<unsigned>(data[2]) << 16 | static_cast<unsigned>(data[3] & 0x7F) << 24;
    std::string line = std::to_string(delay);
    char group[8];
    for (std::size_t i = 4; i < size; ++i) {
        std::snprintf(group, sizeof group, " %.2X", data[i]);
        line += group;
    }
    if (MacroLineDelay(line) != (delay == 0 ? 1 : static_cast<int>(delay)))
        std::abort();
    const std::vector<std::uint8_t> bytes = MacroLineBytes(line);
    if (bytes.size() != size - 4 || !std::equal(bytes.begin(), bytes.end(), data + 4))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckAnyLine(std::string(reinterpret_cast<const char*>(data), size));
    CheckRecorderLine(data, size);
    return 0;
}
