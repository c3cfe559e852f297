/*
 * Turns one Pelco-D or Pelco-P frame into the panels to light, the numbers to show and the knob's
 * place. Decode goes through start byte, check byte, address and command word in that order and
 * returns at the first stage that settles the frame, so the result keeps what earlier stages
 * found. AnalyzePelcoFrame then adds the panel for an unrecognised frame when Decode returns
 * false. No state is kept between calls.
 */
#include "FrameAnalysis.h"

namespace {

// Masks for the combined word built in Decode, where Command2 is the high byte: 0x0200 is bit 0x02
// of Command2.
constexpr unsigned BitRight = 0x0200;
constexpr unsigned BitLeft = 0x0400;
constexpr unsigned BitUp = 0x0800;
constexpr unsigned BitDown = 0x1000;

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// Fills in everything but the "not recognised" panel; true when the frame decoded to a panel
// of its own (the protocol and the address do not count).
bool Decode(bool isPelcoP, const TPelcoFrame& frame, TFrameAnalysis& result) {
    bool decoded = false;
    // Panels pushed to Lit without this helper leave decoded false, so they do not stop a frame
    // from counting as unrecognised.
    const auto light = [&](TAnalyzerPanel panel) {
        result.Lit.push_back(panel);
        decoded = true;
    };
    if (!isPelcoP) {
        if (frame[0] != PelcoDSync)
            return false;
        result.Lit.push_back(TAnalyzerPanel::FramePelcoD);
        if (PelcoDChecksum(frame) != frame[PelcoField::DChecksum]) {
            result.Message = "Błędna suma kontrolna ramki";
            return false;
        }
    } else {
        if (frame[0] != PelcoPStx)
            return false;
        result.Lit.push_back(TAnalyzerPanel::FramePelcoP);
        // A missing end byte is told before, and instead of, a wrong check byte.
        if (frame[PelcoField::Etx] != PelcoPEtx) {
            result.Message = "Brak stopki ramki Pelco P";
            return false;
        }
        if (PelcoPChecksum(frame) != frame[PelcoField::PChecksum]) {
            result.Message = "Błędna suma kontrolna ramki";
            return false;
        }
    }

    // The wire value of the address, with no correction for Pelco-P's numbering from 0.
    const int address = frame[PelcoField::Address];
    result.Address = address;
    result.Lit.push_back(TAnalyzerPanel::DeviceID);
    // Address 3 gives ID1 + 2, which is ID3; 0 or 11 lights DeviceID alone.
    if (address >= 1 && address <= 10)
        result.Lit.push_back(
            static_cast<TAnalyzerPanel>(static_cast<int>(TAnalyzerPanel::ID1) + address - 1));

    const unsigned command2 = frame[PelcoField::Command2];
    const unsigned word = frame[PelcoField::Command1] | (command2 << 8);
    if (word == 0) {
        result.Knob = TKnobPlace{AnalyzerKnobRest, AnalyzerKnobRest};
        light(TAnalyzerPanel::Stop);
        return decoded;
    }
    // Has to return before the bit table: a preset word such as 0x0300 contains 0x0200 and would
    // light Right. An odd Command2 in another word, such as 0x0900, lights no command panel and
    // leaves Knob unset.
    if (command2 & 0x01) {
        const std::optional<TAnalyzerPanel> preset = word == 0x0300   ? TAnalyzerPanel::PresetSet
                                                     : word == 0x0500 ? TAnalyzerPanel::PresetClear
                                                     : word == 0x0700 ? TAnalyzerPanel::PresetGoto
                                                                      : std::optional<TAnalyzerPanel>();
        if (preset) {
            result.Lit.push_back(*preset);
            result.PresetNumber = frame[PelcoField::Data2];
            light(TAnalyzerPanel::Preset);
        }
        return decoded;
    }

    // The lens bits follow the published names, which differ between the protocols.
    struct TBit {
        unsigned MaskD;
        unsigned MaskP;
        TAnalyzerPanel Panel;
    };
    static constexpr TBit Bits[] = {
        {0x8000, 0x0001, TAnalyzerPanel::FocusFar},
        {0x0001, 0x0002, TAnalyzerPanel::FocusNear},
        {0x0002, 0x0004, TAnalyzerPanel::IrisOpen},
        {0x0004, 0x0008, TAnalyzerPanel::IrisClose},
        {BitLeft | BitUp, BitLeft | BitUp, TAnalyzerPanel::LeftUp},
        {BitRight | BitUp, BitRight | BitUp, TAnalyzerPanel::RightUp},
        {BitLeft | BitDown, BitLeft | BitDown, TAnalyzerPanel::LeftDown},
        {BitRight | BitDown, BitRight | BitDown, TAnalyzerPanel::RightDown},
        {BitRight, BitRight, TAnalyzerPanel::Right},
        {BitLeft, BitLeft, TAnalyzerPanel::Left},
        {BitUp, BitUp, TAnalyzerPanel::Up},
        {BitDown, BitDown, TAnalyzerPanel::Down},
        {0x2000, 0x2000, TAnalyzerPanel::ZoomIn},
        {0x4000, 0x4000, TAnalyzerPanel::ZoomOut},
    };
    // A row matches only when its whole mask is set, and several rows can match: 0x0C00 lights
    // LeftUp, then Left and Up.
    for (const TBit& bit : Bits) {
        const unsigned mask = isPelcoP ? bit.MaskP : bit.MaskD;
        if ((word & mask) == mask)
            light(bit.Panel);
    }

    // Left is tested after right and down after up, so they win when both are set.
    int pan = 0;
    int tilt = 0;
    if (word & BitRight)
        pan = frame[PelcoField::Data1];
    if (word & BitLeft)
        pan = -frame[PelcoField::Data1];
    if (word & BitUp)
        tilt = -frame[PelcoField::Data2];
    if (word & BitDown)
        tilt = frame[PelcoField::Data2];
    // 0x1E covers the four direction bits of Command2; a lens-only command takes the knob back to
    // rest.
    if (command2 & 0x1E) {
        pan = Clamp(pan, -AnalyzerKnobTopSpeed, AnalyzerKnobTopSpeed);
        tilt = Clamp(tilt, -AnalyzerKnobTopSpeed, AnalyzerKnobTopSpeed);
        // Multiplying before dividing keeps the fraction: pan 32 gives 83 + 32 * 81 / 63 = 124,
        // while 32 / 63 alone would be 0. The clamp holds both places within 2 to 164.
        result.Knob = TKnobPlace{AnalyzerKnobRest + pan * AnalyzerKnobReach / AnalyzerKnobTopSpeed,
                                 AnalyzerKnobRest + tilt * AnalyzerKnobReach / AnalyzerKnobTopSpeed};
        // Needs no helper: a direction bit has already set decoded through the table.
        result.Lit.push_back(TAnalyzerPanel::Knob);
    } else {
        result.Knob = TKnobPlace{AnalyzerKnobRest, AnalyzerKnobRest};
    }
    return decoded;
}

} // namespace

TFrameAnalysis AnalyzePelcoFrame(bool isPelcoP, const TPelcoFrame& frame) {
    TFrameAnalysis result;
    if (!Decode(isPelcoP, frame, result))
        result.Lit.push_back(TAnalyzerPanel::FrameNotRecognized);
    return result;
}
