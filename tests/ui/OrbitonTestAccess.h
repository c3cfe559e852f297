// The main window's private members, as the tests look at them.
#pragma once

#include "FormsTesting.h"
#include "OrbitonUnit.h"

#include <cstddef>
#include <string>
#include <vector>

class TFormOrbitonTest {
public:
    static TButton** PresetButtons(TFormOrbiton* f) { return f->PresetButtons; }
    static TButton** CustomCommandButtons(TFormOrbiton* f) { return f->CustomCommandButtons; }
    static TButton** ChangeIDButtons(TFormOrbiton* f) { return f->ChangeIDButtons; }
    static TPanel** AnalyzerIDPanels(TFormOrbiton* f) { return f->AnalyzerIDPanels; }
    static TCustomCommand* CustomCommands(TFormOrbiton* f) { return f->CustomCommands; }
    static AnsiString* DefaultCommandCaptions(TFormOrbiton* f) { return f->DefaultCommandCaptions; }
    static int* DefaultCommandPresetIDs(TFormOrbiton* f) { return f->DefaultCommandPresetIDs; }
    static TPelcoCommand PresetAction(TFormOrbiton* f) { return f->PresetAction; }
    static TStringList* MacroList(TFormOrbiton* f) { return f->MacroList; }
    static AnsiString MacroFileName(TFormOrbiton* f) { return f->MacroFileName; }
    static TMyList<TPanel>* LitPanels(TFormOrbiton* f) { return f->LitPanels; }
    static TClientData& ClientData(TFormOrbiton* f) { return f->ClientData; }
    static const std::uint8_t* LastFrame(TFormOrbiton* f) { return f->LastFrame; }
    static int LastFrameLength(TFormOrbiton* f) { return f->LastFrameLength; }
    static TCOMSocket& ComPort(TFormOrbiton* f) { return f->ComPort; }
    static TIPSocket& ClientSocket(TFormOrbiton* f) { return f->ClientSocket; }
    static int FadeStep(TFormOrbiton* f) { return f->FadeStep; }
};

// The first turn of the loop loads the settings and shows the window, as at start; tests
// that set controls themselves wait for it first, so that the loading does not overwrite them.
inline void LoadSettingsAsAtStart(TFormOrbiton* form) {
    ProcessUntil([form] { return !form->TimerLoadSettings->Enabled(); }, 10000);
}

// The log's lines, and those added since it held mark lines.
inline std::vector<std::string> LogLines(TFormOrbiton* form) {
    std::vector<std::string> lines;
    TStrings* memo = form->Memo->Lines();
    for (int i = 0; i < memo->Count(); ++i)
        lines.push_back(memo->Get(i));
    return lines;
}
inline std::vector<std::string> LogLinesFrom(TFormOrbiton* form, std::size_t mark) {
    std::vector<std::string> lines = LogLines(form);
    if (mark >= lines.size())
        return {};
    return {lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()};
}
