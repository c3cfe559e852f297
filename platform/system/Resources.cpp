/*
 * Keeps pointers to the registered tables and answers a lookup by scanning them in the order of
 * registration, returning the first entry whose name matches.
 */
#include "Resources.h"

#include <cstring>
#include <vector>

namespace {
struct TTable {
    const TEmbeddedResource* Entries;
    std::size_t Count;
};

// Filled by static initialisers only, before any thread starts; read-only afterwards.
std::vector<TTable>& Tables() {
    // Local to the function, so it is constructed on first use, whichever file's initialiser runs
    // first.
    static std::vector<TTable> tables;
    return tables;
}
} // namespace

TResourceRegistrar::TResourceRegistrar(const TEmbeddedResource* table, std::size_t count) {
    Tables().push_back({table, count});
}

AnsiString FindResourceData(const AnsiString& name) {
    for (const TTable& table : Tables())
        for (std::size_t i = 0; i < table.Count; ++i)
            if (name == table.Entries[i].Name)
                return AnsiString(reinterpret_cast<const char*>(table.Entries[i].Data),
                                  table.Entries[i].Size);
    return AnsiString();
}
