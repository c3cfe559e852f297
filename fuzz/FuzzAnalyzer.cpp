// The analyzer's decoding of any 7 or 8 bytes, read as either protocol and once more with
// the check byte (and the Pelco-P end byte) made right: the result is consistent in itself
// and with the frame. A frame that this program builds always decodes to a command.
#include "FrameAnalysis.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool Has(const TFrameAnalysis& a, TAnalyzerPanel panel) {
    return std::find(a.Lit.begin(), a.Lit.end(), panel) != a.Lit.end();
}

void Check(bool isPelcoP, const TPelcoFrame& frame, bool sound) {
    const TFrameAnalysis a = AnalyzePelcoFrame(isPelcoP, frame);
    if (a.Lit.empty())
        std::abort();
    for (std::size_t i = 0; i < a.Lit.size(); ++i)
        if (std::find(a.Lit.begin() + static_cast<std::ptrdiff_t>(i) + 1, a.Lit.end(), a.Lit[i]) !=
            a.Lit.end())
            std::abort();

    const bool started = frame[0] == (isPelcoP ? PelcoPStx : PelcoDSync);
    if (Has(a, TAnalyzerPanel::FramePelcoD) != (!isPelcoP && started) ||
        Has(a, TAnalyzerPanel::FramePelcoP) != (isPelcoP && started))
        std::abort();
    if (!a.Message.empty() && a.Message != "Błędna suma kontrolna ramki" &&
        a.Message != "Brak stopki ramki Pelco P")
        std::abort();
    if (sound && started && !a.Message.empty())
        std::abort();

    // Only a sound frame shows its address, and then exactly its address byte.
    const bool shown = started && a.Message.empty();
    if (a.Address.has_value() != shown || Has(a, TAnalyzerPanel::DeviceID) != shown)
        std::abort();
    const int address = frame[PelcoField::Address];
    if (shown && *a.Address != address)
        std::abort();
    for (int id = 1; id <= 10; ++id) {
        const auto panel = static_cast<TAnalyzerPanel>(static_cast<int>(TAnalyzerPanel::ID1) + id - 1);
        if (Has(a, panel) != (shown && address == id))
            std::abort();
    }

    // "Not recognised" is lit exactly when no panel of the command itself is.
    const bool decoded = std::any_of(a.Lit.begin(), a.Lit.end(), [](TAnalyzerPanel p) {
        return p >= TAnalyzerPanel::Stop && p != TAnalyzerPanel::Knob;
    });
    if (Has(a, TAnalyzerPanel::FrameNotRecognized) == decoded)
        std::abort();
    if (a.PresetNumber.has_value() != Has(a, TAnalyzerPanel::Preset))
        std::abort();
    if (a.PresetNumber && *a.PresetNumber != frame[PelcoField::Data2])
        std::abort();
    if (Has(a, TAnalyzerPanel::Knob) && !a.Knob)
        std::abort();
    // The knob stays inside its pane.
    if (a.Knob) {
        const int low = AnalyzerKnobRest - AnalyzerKnobReach;
        const int high = AnalyzerKnobRest + AnalyzerKnobReach;
        if (a.Knob->Left < low || a.Knob->Left > high || a.Knob->Top < low || a.Knob->Top > high)
            std::abort();
    }
    if (Has(a, TAnalyzerPanel::Stop) &&
        (frame[PelcoField::Command1] != 0 || frame[PelcoField::Command2] != 0 ||
         a.Lit.back() != TAnalyzerPanel::Stop))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size != PelcoDFrameLength && size != PelcoPFrameLength)
        return 0;
    TPelcoFrame frame = {};
    std::memcpy(frame, data, size);
    Check(false, frame, false);
    Check(true, frame, false);

    TPelcoFrame fixed;
    std::memcpy(fixed, frame, sizeof fixed);
    fixed[PelcoField::DChecksum] = PelcoDChecksum(fixed);
    Check(false, fixed, true);
    std::memcpy(fixed, frame, sizeof fixed);
    fixed[PelcoField::Etx] = PelcoPEtx;
    fixed[PelcoField::PChecksum] = PelcoPChecksum(fixed);
    Check(true, fixed, true);

    for (const bool pelcoD : {true, false}) {
        TPelcoFrame built = {};
        BuildCommandFrame(built, pelcoD, data[3], data[1], data[2]);
        const TFrameAnalysis a = AnalyzePelcoFrame(!pelcoD, built);
        if (!a.Message.empty() || Has(a, TAnalyzerPanel::FrameNotRecognized))
            std::abort();
    }
    return 0;
}
