/*
 * Presents the serial port map as a single read-only registry key. OpenKeyReadOnly takes a
 * snapshot with device paths as value names and "COMn" as their data; GetValueNames and ReadString
 * answer from it until CloseKey or another open clears it.
 */
#include "Registry.h"

#include "SerialPortMap.h"

#include <strings.h>
#include <sys/stat.h>

namespace {

bool SameText(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    // Closing first means that a failed open leaves no values from an earlier key.
    CloseKey();
    AnsiString path = key;
    while (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    if (RootKey != HKEY_LOCAL_MACHINE || !SameText(path, "Hardware\\DeviceMap\\SerialComm"))
        return false;
    for (const TSerialPortEntry& entry : ReadSerialPortMap()) {
        struct stat info {};
        if (stat(entry.Path.c_str(), &info) != 0)
            continue;
        // Value names are unique regardless of letter case, so the first map entry for a path
        // wins.
        bool known = false;
        for (const auto& value : values_)
            known = known || SameText(value.first, entry.Path);
        if (!known)
            values_.emplace_back(entry.Path, "COM" + IntToStr(entry.Number));
    }
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    values_.clear();
}

void TRegistry::GetValueNames(TStrings* names) const {
    if (!names)
        return;
    names->Clear();
    for (const auto& value : values_)
        names->Add(value.first);
}

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    if (open_) {
        for (const auto& value : values_)
            if (SameText(value.first, name))
                return value.second;
    }
    // Reached for an unknown name and also when no key is open.
    throw ERegistryException("Registry value '" + name + "' cannot be read");
}
