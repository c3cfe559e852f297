// The per-user map from port names "COMn" to serial devices, in
// $XDG_CONFIG_HOME/orbiton/serial-ports (default ~/.config/orbiton/serial-ports), one
// "COMn=/dev/..." a line. Lines are kept exactly as written, so a user may pin a name.
// Serial devices found on the machine and not yet mapped get the lowest free number (an
// on-board ttySk takes COM(k+1) when free) and are appended, so they keep their name;
// when the map cannot be written they keep it for the run of the program.
#pragma once

#include "SysUtils.h"

#include <vector>

struct TSerialPortEntry {
    int Number;
    AnsiString Path;
};

// The map file's path; empty when there is no home to put it in.
AnsiString SerialPortMapFile();

// Reads the map, numbers and records newly found devices, and returns every mapped port
// (the first line of a number wins), present or not, in the order of the map.
std::vector<TSerialPortEntry> ReadSerialPortMap();

// The device path of "COMn"; false when the number is not mapped.
bool FindSerialPortDevice(int number, AnsiString& path);

// Where devices are looked for ("/dev" and "/sys" unless a test points elsewhere;
// empty texts restore those).
void SetSerialDeviceRoots(const AnsiString& devRoot, const AnsiString& sysRoot);
