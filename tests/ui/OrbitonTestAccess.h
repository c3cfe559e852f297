// The main window's private members, as the tests look at them.
#pragma once

#include "FormsTesting.h"
#include "OrbitonUnit.h"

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
