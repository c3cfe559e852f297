/*
 * Compares and wipes secrets by way of libsodium.
 */
#include "SecureMemory.h"

#include <sodium.h>

bool SecureEquals(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0)
        sodium_memzero(data, size);
}

void SecureWipe(AnsiString& text) {
    // Wiping comes first, because after clear the size is zero and nothing would be overwritten.
    SecureWipe(text.data(), text.size());
    text.clear();
}
