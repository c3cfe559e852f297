// The decoder over arbitrary text: no read or write outside its buffers, and the result
// agrees with the rules of its length.
#include "Base64unit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    AnsiString text = input;
    const bool decoded = Base64DecodeString(text);

    unsigned char* buffer = nullptr;
    const int length = Base64Decode(input.c_str(), &buffer);
    if (decoded != (buffer != nullptr) || (decoded && text.size() != static_cast<std::size_t>(length)))
        std::abort();
    if (!decoded && text != input)
        std::abort();
    // Three bytes at most for every four characters read.
    if (decoded && static_cast<std::size_t>(length) > (input.size() / 4 + 1) * 3)
        std::abort();
    if (buffer != nullptr && buffer[length] != 0)
        std::abort();
    std::free(buffer);
    return 0;
}
