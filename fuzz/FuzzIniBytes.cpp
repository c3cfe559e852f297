// The INI text over any bytes in memory, through the file's own parser and writer: the checks
// of FuzzIniFile without the disk and on fewer names per input (MemoryDepth), so that
// thousands of inputs run a second. Besides, the rewritten text is UTF-8 whatever was read,
// and reading and rewriting it once more changes nothing.
#include "FuzzIni.h"
#include "IniFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TIniBytes ini(input);
    const IniFuzz::TRoundTrip trip = IniFuzz::ReadAndRewrite(ini, input, IniFuzz::MemoryDepth);
    const AnsiString rewritten = ini.Bytes();
    if (Utf8OrWindows1250ToUtf8(rewritten) != rewritten)
        std::abort();
    TIniBytes again(rewritten);
    IniFuzz::CheckReadAgain(again, trip);
    if (again.Bytes() != rewritten)
        std::abort();
    return 0;
}
