// Frame analyzer: decoding received frames on the analyzer page.
#include "Common.h"
#include "FrameAnalysis.h"
#include "OrbitonUnit.h"

namespace {

// How long a lit panel takes to fade, in milliseconds.
constexpr int HighlightTime = 1000;

} // namespace

// The decoding is plain data (FrameAnalysis); here it reaches the log, the labels, the knob
// and the panels.
void TFormOrbiton::AnalyzeFrame(bool IsPelcoP, const TPelcoFrame& Frame, int /*Length*/) {
    const TFrameAnalysis analysis = AnalyzePelcoFrame(IsPelcoP, Frame);
    if (!analysis.Message.empty())
        AddLogLine(analysis.Message);
    if (analysis.Address)
        LabelAnalyzerIDNo->SetCaption(IntToStr(*analysis.Address));
    if (analysis.PresetNumber)
        LabelAnalyzerPresetNo->SetCaption(IntToStr(*analysis.PresetNumber));
    if (analysis.Knob)
        PanelAnalyzerButton->SetBounds(analysis.Knob->Left, analysis.Knob->Top, AnalyzerKnobSize,
                                       AnalyzerKnobSize);
    const auto panelOf = [this](TAnalyzerPanel panel) -> TPanel* {
        switch (panel) {
        case TAnalyzerPanel::FramePelcoD:
            return PanelFramePelcoD;
        case TAnalyzerPanel::FramePelcoP:
            return PanelFramePelcoP;
        case TAnalyzerPanel::FrameNotRecognized:
            return PanelFrameNotRecognized;
        case TAnalyzerPanel::DeviceID:
            return PanelAnalyzerDeviceID;
        case TAnalyzerPanel::ID1:
        case TAnalyzerPanel::ID2:
        case TAnalyzerPanel::ID3:
        case TAnalyzerPanel::ID4:
        case TAnalyzerPanel::ID5:
        case TAnalyzerPanel::ID6:
        case TAnalyzerPanel::ID7:
        case TAnalyzerPanel::ID8:
        case TAnalyzerPanel::ID9:
        case TAnalyzerPanel::ID10:
            return AnalyzerIDPanels[static_cast<int>(panel) - static_cast<int>(TAnalyzerPanel::ID1)];
        case TAnalyzerPanel::Stop:
            return PanelAnalyzerStop;
        case TAnalyzerPanel::PresetSet:
            return PanelAnalyzerPresetSet;
        case TAnalyzerPanel::PresetClear:
            return PanelAnalyzerPresetClear;
        case TAnalyzerPanel::PresetGoto:
            return PanelAnalyzerPresetGoto;
        case TAnalyzerPanel::Preset:
            return PanelAnalyzerPreset;
        case TAnalyzerPanel::FocusFar:
            return PanelAnalyzerFocusFar;
        case TAnalyzerPanel::FocusNear:
            return PanelAnalyzerFocusNear;
        case TAnalyzerPanel::IrisOpen:
            return PanelAnalyzerIrisOpen;
        case TAnalyzerPanel::IrisClose:
            return PanelAnalyzerIrisClose;
        case TAnalyzerPanel::LeftUp:
            return PanelAnalyzerLeftUp;
        case TAnalyzerPanel::RightUp:
            return PanelAnalyzerRightUp;
        case TAnalyzerPanel::LeftDown:
            return PanelAnalyzerLeftDown;
        case TAnalyzerPanel::RightDown:
            return PanelAnalyzerRightDown;
        case TAnalyzerPanel::Right:
            return PanelAnalyzerRight;
        case TAnalyzerPanel::Left:
            return PanelAnalyzerLeft;
        case TAnalyzerPanel::Up:
            return PanelAnalyzerUp;
        case TAnalyzerPanel::Down:
            return PanelAnalyzerDown;
        case TAnalyzerPanel::ZoomIn:
            return PanelAnalyzerZoomIn;
        case TAnalyzerPanel::ZoomOut:
            return PanelAnalyzerZoomOut;
        case TAnalyzerPanel::Knob:
            return PanelAnalyzerButton;
        }
        return nullptr;
    };
    for (const TAnalyzerPanel panel : analysis.Lit)
        if (TPanel* lit = panelOf(panel))
            HighlightPanel(lit, true);
}

// Both ends of a highlight: On lights the panel and puts it in LitPanels with its remaining time
// in Tag, off restores its resting look and takes it out again.
void TFormOrbiton::HighlightPanel(TPanel* Panel, bool On) {
    if (On) {
        Panel->SetColor(clYellow);
        // Panels without a bevel, such as the preset and address rows, stay flat in both states.
        if (Panel->BevelOuter() != bvNone)
            Panel->SetBevelOuter(bvLowered);
        // Lighting a lit panel starts its time afresh.
        Panel->SetTag(HighlightTime);
        // One entry per panel. A second one would make the fade timer take the step off twice in a
        // tick.
        if (LitPanels->IndexOf(Panel) == -1)
            LitPanels->Add(Panel);
        return;
    }
    Panel->SetColor(ColorToRGB(clBtnFace));
    if (Panel->BevelOuter() != bvNone)
        Panel->SetBevelOuter(bvRaised);
    // Three panels carry a value besides their colour, and it goes with the highlight: the knob
    // returns to the centre, the two numbers become "-".
    if (Panel == PanelAnalyzerButton)
        PanelAnalyzerButton->SetBounds(AnalyzerKnobRest, AnalyzerKnobRest, AnalyzerKnobSize,
                                       AnalyzerKnobSize);
    else if (Panel == PanelAnalyzerPreset)
        LabelAnalyzerPresetNo->SetCaption("-");
    else if (Panel == PanelAnalyzerDeviceID)
        LabelAnalyzerIDNo->SetCaption("-");
    // Both loops below count on this removal: without it neither would get past a panel that is
    // switched off.
    LitPanels->Remove(Panel);
}

void TFormOrbiton::ClearAnalyzerHighlights() {
    // Takes the first panel until none is left, as each call shortens the list. The null test lets
    // it be called while there is no list.
    while (LitPanels != nullptr && LitPanels->Count() > 0)
        HighlightPanel(LitPanels->Items(0), false);
}

void TFormOrbiton::TimerAnalyzerButtonsDisablerTimer(TObject* /*Sender*/) {
    // The step is the timer's own interval, read once while FadeStep is 0. With 50 ms a panel goes
    // from 1000 to 0 in 20 ticks and is restored on the 21st. As 50 divides 1000 evenly, Tag ends
    // at exactly 0 and no negative share reaches BlendColors.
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
