// Files embedded in the program at build time (resources/), found by file name.
#pragma once

#include "SysUtils.h"

#include <cstddef>

struct TEmbeddedResource {
    const char* Name;
    const unsigned char* Data;
    std::size_t Size;
};

// The bytes of the embedded file of that name (exact, case-sensitive); empty when there is none.
AnsiString FindResourceData(const AnsiString& name);

// The generated source of each embedded library registers its table before main runs.
class TResourceRegistrar {
public:
    TResourceRegistrar(const TEmbeddedResource* table, std::size_t count);
};
