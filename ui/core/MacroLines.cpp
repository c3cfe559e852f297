#include "MacroLines.h"

const AnsiString MacroSeparator = " ";

namespace {

// A group of up to three characters with blanks and control characters cut from both ends.
AnsiString TrimGroup(const AnsiString& group) {
    std::size_t start = 0;
    std::size_t end = group.size();
    while (start < end && static_cast<unsigned char>(group[start]) <= ' ')
        ++start;
    while (end > start && static_cast<unsigned char>(group[end - 1]) <= ' ')
        --end;
    return group.substr(start, end - start);
}

// Where the character that starts at text[at] ends: its lead byte and continuation bytes.
std::size_t CharacterEnd(const AnsiString& text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

} // namespace

int MacroLineDelay(const AnsiString& line) {
    const std::size_t separator = line.find(MacroSeparator);
    if (separator == AnsiString::npos || separator == 0)
        return 1;
    const int delay = StrToIntDef(line.substr(0, separator), 0);
    return delay == 0 ? 1 : delay;
}

// A letter of a hand-edited comment is one character, as it was in the Windows-1250 file.
std::vector<std::uint8_t> MacroLineBytes(const AnsiString& line) {
    const std::size_t separator = line.find(MacroSeparator);
    const AnsiString rest =
        separator == AnsiString::npos ? line : line.substr(separator + MacroSeparator.size());
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t end = at;
        for (int i = 0; i < 3 && end < rest.size(); ++i)
            end = CharacterEnd(rest, end);
        bytes.push_back(
            static_cast<std::uint8_t>(StrToIntDef("0x" + TrimGroup(rest.substr(at, end - at)), 0) & 0xFF));
        at = end;
    }
    return bytes;
}
