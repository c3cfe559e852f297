// Macro recorder and player.
#include "Dialogs.h"
#include "MacroLines.h"
#include "OrbitonUnit.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

const char* const MacroExtension = ".macro";

} // namespace

void TFormOrbiton::RecordMacroCommand(const unsigned char* Data, unsigned Count) {
    const DWORD now = GetTickCount();
    AnsiString line = Format("%u", static_cast<unsigned>(now - LastTick));
    LastTick = now;
    for (unsigned i = 0; i < Count; ++i)
        line += Format(" %.2X", Data[i]);
    MacroList->Add(line);
}

// A hand-edited negative delay comes back as it stands; playback waits at least 1 ms.
int TFormOrbiton::GetMacroLineDelay(int Index) {
    return MacroLineDelay(MacroList->Get(Index));
}

// Negative delays count as 0 and the sum stops at the largest int, so the progress bar's
// range never overflows.
int TFormOrbiton::GetMacroDuration() {
    long long total = 0;
    for (int i = 0; i < MacroList->Count(); ++i)
        total = std::min<long long>(total + std::max(GetMacroLineDelay(i), 0), INT_MAX);
    return static_cast<int>(total);
}

void TFormOrbiton::ShowMacroDuration(DWORD Milliseconds) {
    // A time of day: whole days are not shown, the milliseconds are dropped.
    const unsigned seconds = (Milliseconds % 86400000u) / 1000u;
    const unsigned hours = seconds / 3600;
    const unsigned minutes = seconds / 60 % 60;
    LabelMacroLengthTime->SetCaption(hours == 0 ? Format("%.2u:%.2u", minutes, seconds % 60)
                                                : Format("%.2u:%.2u:%.2u", hours, minutes, seconds % 60));
}

void TFormOrbiton::MacroListChange(TObject* /*Sender*/) {
    const int count = MacroList->Count();
    if (count <= 0) {
        LabelMacroLength->SetCaption("-");
        ShowMacroDuration(0);
        return;
    }
    LabelMacroLength->SetCaption(IntToStr(count));
    ShowMacroDuration(LastTick - StartTick);
}

// Play, loop and save are offered only with a macro to play or save.
void TFormOrbiton::EnableMacroControls() {
    const bool held = MacroList->Count() > 0;
    CheckBoxMacroPlay->SetEnabled(held);
    CheckBoxMacroLoop->SetEnabled(held);
    ButtonMacroSave->SetEnabled(held);
}

void TFormOrbiton::CheckBoxMacroRecordClick(TObject* /*Sender*/) {
    if (!CheckBoxMacroRecord->Checked()) {
        EnableMacroControls();
        ButtonMacroLoad->SetEnabled(true);
        return;
    }
    CheckBoxMacroPlay->SetEnabled(false);
    CheckBoxMacroLoop->SetEnabled(false);
    ButtonMacroLoad->SetEnabled(false);
    ButtonMacroSave->SetEnabled(false);
    PageControlTop->SetActivePage(TabSheetPTZDriver);
    PageControlTopChange(PageControlTop);
    MacroList->Clear();
    StartTick = LastTick = GetTickCount();
}

void TFormOrbiton::CheckBoxMacroPlayClick(TObject* /*Sender*/) {
    ProgressBarMacroPos->SetPosition(0);
    if (!CheckBoxMacroPlay->Checked()) {
        ButtonMacroLoad->SetEnabled(true);
        ButtonMacroSave->SetEnabled(true);
        CheckBoxMacroRecord->SetEnabled(true);
        TimerMacroPlaying->SetEnabled(false);
        TimerMacroPlayingTime->SetEnabled(false);
        LabelMacroPosLabel->SetEnabled(false);
        ProgressBarMacroPos->SetEnabled(false);
        return;
    }
    // The loop box stays free: the end of the macro reads it.
    ButtonMacroLoad->SetEnabled(false);
    ButtonMacroSave->SetEnabled(false);
    CheckBoxMacroRecord->SetEnabled(false);
    PlayIndex = 0;
    StartTick = GetTickCount();
    TimerMacroPlaying->SetInterval(static_cast<unsigned>(std::max(GetMacroLineDelay(0), 1)));
    TimerMacroPlaying->SetEnabled(true);
    LabelMacroPosLabel->SetEnabled(true);
    ProgressBarMacroPos->SetEnabled(true);
    ProgressBarMacroPos->SetMax(GetMacroDuration());
    TimerMacroPlayingTime->SetEnabled(true);
}

void TFormOrbiton::TimerMacroPlayingTimer(TObject* /*Sender*/) {
    PlayMacroLine(PlayIndex);
    ++PlayIndex;
    if (PlayIndex < MacroList->Count()) {
        TimerMacroPlaying->SetInterval(static_cast<unsigned>(std::max(GetMacroLineDelay(PlayIndex), 1)));
        return;
    }
    if (CheckBoxMacroLoop->Checked()) {
        PlayIndex = 0;
        StartTick = GetTickCount();
        TimerMacroPlaying->SetInterval(static_cast<unsigned>(std::max(GetMacroLineDelay(0), 1)));
    } else {
        CheckBoxMacroPlay->SetChecked(false);
    }
}

void TFormOrbiton::TimerMacroPlayingTimeTimer(TObject* /*Sender*/) {
    const DWORD played = GetTickCount() - StartTick;
    ProgressBarMacroPos->SetPosition(static_cast<int>(std::min<DWORD>(played, INT_MAX)));
}

// A failed send ends playback without a message or a disconnect warning.
void TFormOrbiton::PlayMacroLine(int Index) {
    if (Index < 0 || Index >= MacroList->Count())
        return;
    const std::vector<std::uint8_t> bytes = MacroLineBytes(MacroList->Get(Index));
    if (bytes.empty())
        return;
    const int count = static_cast<int>(bytes.size());
    if (!SendBytes(bytes.data(), count)) {
        CheckBoxMacroPlay->SetChecked(false);
        return;
    }
    if (PageControlTop->ActivePage() != TabSheetPelcoAnalyzer)
        return;
    TPelcoFrame frame = {};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), sizeof frame), frame);
    if (bytes[0] == PelcoDSync && count == PelcoDFrameLength)
        AnalyzeFrame(false, frame, PelcoDFrameLength);
    else if (bytes[0] == PelcoPStx && count == PelcoPFrameLength)
        AnalyzeFrame(true, frame, PelcoPFrameLength);
    else
        HighlightPanel(PanelFrameNotRecognized, true);
}

// The prompts start from the last macro file; a file that cannot be read or written raises
// the class library's file error, which the application object shows.
bool TFormOrbiton::PromptForMacroFile(bool Save) {
    const AnsiString filter =
        Format("Makra programu %s|*%s|Wszystkie pliki|*.*", Application->Title().c_str(), MacroExtension);
    AnsiString fileName = MacroFileName;
    if (!PromptForFileName(fileName, filter, MacroExtension, "", ExtractFilePath(MacroFileName), Save))
        return false;
    MacroFileName = fileName;
    return true;
}

void TFormOrbiton::ButtonMacroLoadClick(TObject* /*Sender*/) {
    if (!PromptForMacroFile(false))
        return;
    // The file is read whole before the list changes, so a failure leaves the macro as it was.
    MacroList->LoadFromFile(MacroFileName, ftUtf8OrWindows1250);
    ShowMacroDuration(static_cast<DWORD>(GetMacroDuration()));
    EnableMacroControls();
}

void TFormOrbiton::ButtonMacroSaveClick(TObject* /*Sender*/) {
    if (!PromptForMacroFile(true))
        return;
    MacroList->SaveToFile(MacroFileName);
}
