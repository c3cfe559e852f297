// What the frame analyzer shows for one frame, as plain data; the window lights its panels
// from it.
#pragma once

#include "SysUtils.h"
#include "Zarvelunit.h"

#include <optional>
#include <vector>

// The knob's place at rest inside its pane, its size, and how far a full speed moves it.
constexpr int AnalyzerKnobRest = 83;
constexpr int AnalyzerKnobSize = 25;
constexpr int AnalyzerKnobReach = 81;
constexpr int AnalyzerKnobTopSpeed = 63;

// The analyzer's panels; the ten address panels follow each other from ID1.
enum class TAnalyzerPanel {
    FramePelcoD,
    FramePelcoP,
    FrameNotRecognized,
    DeviceID,
    ID1,
    ID2,
    ID3,
    ID4,
    ID5,
    ID6,
    ID7,
    ID8,
    ID9,
    ID10,
    Stop,
    PresetSet,
    PresetClear,
    PresetGoto,
    Preset,
    FocusFar,
    FocusNear,
    IrisOpen,
    IrisClose,
    LeftUp,
    RightUp,
    LeftDown,
    RightDown,
    Right,
    Left,
    Up,
    Down,
    ZoomIn,
    ZoomOut,
    Knob,
};

struct TKnobPlace {
    int Left;
    int Top;
};

struct TFrameAnalysis {
    // The panels to light, in the order they light, each once.
    std::vector<TAnalyzerPanel> Lit;
    // The log line of a damaged frame, or empty.
    AnsiString Message;
    // The address and the preset number to show; the labels stay as they are without them.
    std::optional<int> Address;
    std::optional<int> PresetNumber;
    // Where the knob goes (its size stays); it stays where it is without it.
    std::optional<TKnobPlace> Knob;
};

// Reads bytes 0..6 of a Pelco-D and 0..7 of a Pelco-P frame, whatever the length the caller
// has. A frame that is damaged or decodes to nothing lights FrameNotRecognized.
TFrameAnalysis AnalyzePelcoFrame(bool isPelcoP, const TPelcoFrame& frame);
