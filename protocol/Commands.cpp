/*
 * Resets a user command to its defaults, which the constructor relies on, and copies one whole,
 * with all twelve bytes whatever Size says.
 */
#include "Commands.h"

#include <cstring>

void TCustomCommand::Reset() {
    Caption.clear();
    Type = ctGotoPreset;
    std::memset(Bytes, 0, sizeof Bytes);
    Size = CustomCommandMaxBytes;
    PresetID = 1;
}

void TCustomCommand::Assign(const TCustomCommand& source) {
    if (&source == this)
        return;
    Caption = source.Caption;
    Type = source.Type;
    std::memcpy(Bytes, source.Bytes, sizeof Bytes);
    Size = source.Size;
    PresetID = source.PresetID;
}
