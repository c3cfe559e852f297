// Frame analyzer: decoding received frames on the analyzer page.
#include "Common.h"
#include "OrbitonUnit.h"

namespace {

// The knob's place at rest inside its pane, and how far a full speed moves it.
constexpr int KnobRest = 83;
constexpr int KnobSize = 25;
constexpr int KnobReach = 81;
constexpr int KnobTopSpeed = 63;
// How long a lit panel takes to fade, in milliseconds.
constexpr int HighlightTime = 1000;

constexpr unsigned BitRight = 0x0200;
constexpr unsigned BitLeft = 0x0400;
constexpr unsigned BitUp = 0x0800;
constexpr unsigned BitDown = 0x1000;

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

void TFormOrbiton::AnalyzeFrame(bool IsPelcoP, const TPelcoFrame& Frame, int /*Length*/) {
    bool lit = false;
    const auto light = [this, &lit](TPanel* panel) {
        HighlightPanel(panel, true);
        lit = true;
    };
    // Only the frame's own panels count as decoded; the protocol and address do not.
    const auto recognise = [&]() {
        if (!IsPelcoP) {
            if (Frame[0] != PelcoDSync)
                return;
            HighlightPanel(PanelFramePelcoD, true);
            if (PelcoDChecksum(Frame) != Frame[PelcoField::DChecksum]) {
                Memo->Lines()->Add("Błędna suma kontrolna ramki");
                return;
            }
        } else {
            if (Frame[0] != PelcoPStx)
                return;
            HighlightPanel(PanelFramePelcoP, true);
            const bool sound = PelcoPChecksum(Frame) == Frame[PelcoField::PChecksum];
            if (Frame[PelcoField::Etx] != PelcoPEtx) {
                Memo->Lines()->Add("Brak stopki ramki Pelco P");
                return;
            }
            if (!sound) {
                Memo->Lines()->Add("Błędna suma kontrolna ramki");
                return;
            }
        }

        // The wire value of the address, with no correction for Pelco-P's numbering from 0.
        const int address = Frame[PelcoField::Address];
        LabelAnalyzerIDNo->SetCaption(IntToStr(address));
        HighlightPanel(PanelAnalyzerDeviceID, true);
        if (address >= 1 && address <= 10)
            HighlightPanel(AnalyzerIDPanels[address - 1], true);

        const unsigned command2 = Frame[PelcoField::Command2];
        const unsigned word = Frame[PelcoField::Command1] | (command2 << 8);
        if (word == 0) {
            PanelAnalyzerButton->SetBounds(KnobRest, KnobRest, KnobSize, KnobSize);
            light(PanelAnalyzerStop);
            return;
        }
        if (command2 & 0x01) {
            TPanel* preset = word == 0x0300   ? PanelAnalyzerPresetSet
                             : word == 0x0500 ? PanelAnalyzerPresetClear
                             : word == 0x0700 ? PanelAnalyzerPresetGoto
                                              : nullptr;
            if (preset != nullptr) {
                HighlightPanel(preset, true);
                LabelAnalyzerPresetNo->SetCaption(IntToStr(Frame[PelcoField::Data2]));
                light(PanelAnalyzerPreset);
            }
            return;
        }

        // The lens bits follow the published names, which differ between the protocols.
        struct TBit {
            unsigned MaskD;
            unsigned MaskP;
            TPanel* Panel;
        };
        const TBit bits[] = {
            {0x8000, 0x0001, PanelAnalyzerFocusFar},
            {0x0001, 0x0002, PanelAnalyzerFocusNear},
            {0x0002, 0x0004, PanelAnalyzerIrisOpen},
            {0x0004, 0x0008, PanelAnalyzerIrisClose},
            {BitLeft | BitUp, BitLeft | BitUp, PanelAnalyzerLeftUp},
            {BitRight | BitUp, BitRight | BitUp, PanelAnalyzerRightUp},
            {BitLeft | BitDown, BitLeft | BitDown, PanelAnalyzerLeftDown},
            {BitRight | BitDown, BitRight | BitDown, PanelAnalyzerRightDown},
            {BitRight, BitRight, PanelAnalyzerRight},
            {BitLeft, BitLeft, PanelAnalyzerLeft},
            {BitUp, BitUp, PanelAnalyzerUp},
            {BitDown, BitDown, PanelAnalyzerDown},
            {0x2000, 0x2000, PanelAnalyzerZoomIn},
            {0x4000, 0x4000, PanelAnalyzerZoomOut},
        };
        for (const TBit& bit : bits) {
            const unsigned mask = IsPelcoP ? bit.MaskP : bit.MaskD;
            if ((word & mask) == mask)
                light(bit.Panel);
        }

        // Left is tested after right and down after up, so they win when both are set.
        int pan = 0;
        int tilt = 0;
        if (word & BitRight)
            pan = Frame[PelcoField::Data1];
        if (word & BitLeft)
            pan = -Frame[PelcoField::Data1];
        if (word & BitUp)
            tilt = -Frame[PelcoField::Data2];
        if (word & BitDown)
            tilt = Frame[PelcoField::Data2];
        if (command2 & 0x1E) {
            pan = Clamp(pan, -KnobTopSpeed, KnobTopSpeed);
            tilt = Clamp(tilt, -KnobTopSpeed, KnobTopSpeed);
            PanelAnalyzerButton->SetBounds(KnobRest + pan * KnobReach / KnobTopSpeed,
                                           KnobRest + tilt * KnobReach / KnobTopSpeed, KnobSize, KnobSize);
            HighlightPanel(PanelAnalyzerButton, true);
        } else {
            PanelAnalyzerButton->SetBounds(KnobRest, KnobRest, KnobSize, KnobSize);
        }
    };
    recognise();
    if (!lit)
        HighlightPanel(PanelFrameNotRecognized, true);
}

void TFormOrbiton::HighlightPanel(TPanel* Panel, bool On) {
    if (On) {
        Panel->SetColor(clYellow);
        if (Panel->BevelOuter() != bvNone)
            Panel->SetBevelOuter(bvLowered);
        // Lighting a lit panel starts its time afresh.
        Panel->SetTag(HighlightTime);
        if (LitPanels->IndexOf(Panel) == -1)
            LitPanels->Add(Panel);
        return;
    }
    Panel->SetColor(ColorToRGB(clBtnFace));
    if (Panel->BevelOuter() != bvNone)
        Panel->SetBevelOuter(bvRaised);
    if (Panel == PanelAnalyzerButton)
        PanelAnalyzerButton->SetBounds(KnobRest, KnobRest, KnobSize, KnobSize);
    else if (Panel == PanelAnalyzerPreset)
        LabelAnalyzerPresetNo->SetCaption("-");
    else if (Panel == PanelAnalyzerDeviceID)
        LabelAnalyzerIDNo->SetCaption("-");
    LitPanels->Remove(Panel);
}

void TFormOrbiton::ClearAnalyzerHighlights() {
    while (LitPanels != nullptr && LitPanels->Count() > 0)
        HighlightPanel(LitPanels->Items(0), false);
}

void TFormOrbiton::TimerAnalyzerButtonsDisablerTimer(TObject* /*Sender*/) {
    if (FadeStep == 0)
        FadeStep = static_cast<int>(TimerAnalyzerButtonsDisabler->Interval());
    int index = 0;
    while (index < LitPanels->Count()) {
        TPanel* panel = LitPanels->Items(index);
        if (panel->Tag() > 0) {
            panel->SetTag(panel->Tag() - FadeStep);
            panel->SetColor(BlendColors(ColorToRGB(clBtnFace), clYellow, panel->Tag(), HighlightTime));
            ++index;
        } else {
            // Restoring takes the panel out of the list: the same index holds the next one.
            HighlightPanel(panel, false);
        }
    }
}
