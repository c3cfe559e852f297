// The URL splitter over arbitrary text: nothing crashes, no parameter line is empty or
// without "=", and a second parse of the same text gives the same fields.
#include "Unittipsocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TURL url;
    url.Text.assign(reinterpret_cast<const char*>(data), size);
    url.Parse();
    for (int i = 0; i < url.Params->Count(); ++i)
        if (url.Params->Get(i).find('=') == std::string::npos)
            std::abort();
    const AnsiString document = url.Document;
    const AnsiString params = url.Params->Text();
    url.Parse();
    if (url.Document != document || url.Params->Text() != params)
        std::abort();
    url.Params->Values("cmd");
    url.Params->IndexOfName("id");
    return 0;
}
