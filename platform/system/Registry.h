// A read-only view of the one registry key the program reads: the serial devices under
// HKEY_LOCAL_MACHINE\Hardware\DeviceMap\SerialComm, built from the serial port map. Each
// mapped device whose file exists now is a value named by its path, with the port name
// ("COM3") as its data. No other key exists.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <utility>
#include <vector>

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry : public TObject {
public:
    HKEY RootKey = HKEY_CURRENT_USER;

    // A key path relative to RootKey (a leading backslash is allowed, letter case does not
    // count); false when there is no such key. The values are read once, here.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    // The open key's value names (none when no key is open); the list is cleared first.
    void GetValueNames(TStrings* names) const;
    // Raises ERegistryException when no key is open or it has no such value.
    AnsiString ReadString(const AnsiString& name) const;

private:
    bool open_ = false;
    std::vector<std::pair<AnsiString, AnsiString>> values_;
};
