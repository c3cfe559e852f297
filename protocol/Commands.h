// The records that carry camera commands: a queued web command and a user command.
#pragma once

#include "SysUtils.h"
#include "Zarvelunit.h"

#include <cstdint>

// One camera command taken from a web request, queued for the main thread.
struct TPelcoCommandItem {
    TPelcoCommand Command;
    std::uint8_t Address;
    std::uint8_t Value;
};

using TCustomCommandType = std::uint8_t;
enum : TCustomCommandType { ctUserCommand = 0, ctGotoPreset = 1, ctSetPreset = 2, ctClearPreset = 3 };

constexpr int CustomCommandMaxBytes = 12;

// What one user command button sends: raw bytes, or a preset command.
class TCustomCommand {
public:
    TCustomCommand() { Reset(); }

    void Reset();
    void Assign(const TCustomCommand& source);

    AnsiString Caption;
    TCustomCommandType Type;
    std::uint8_t Bytes[CustomCommandMaxBytes];
    std::uint8_t Size;
    std::uint8_t PresetID;
};
