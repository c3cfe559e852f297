// Start-up and shell of the main window: construction, the first tick, the log's
// housekeeping, the page changes, the close question and the orderly end.
#include "OrbitonUnit.h"

#include "AboutTexts.h"
#include "Common.h"
#include "SecureMemory.h"

#include <algorithm>
#include <climits>
#include <functional>

// Builds the main window, brings it up in steps, keeps its log short and shuts it down in order.
// The constructor prepares the controls and the default commands, FormCreate makes the lists and
// starts Winsock, and the TimerLoadSettings tick then loads the settings and shows the window. Log
// lines go into Memo, which AddLogLine caps as they arrive and a timer trims as well. At the end
// FormDestroy saves the settings before it closes the link and the server, and the destructor
// wipes the loaded password.
TFormOrbiton* FormOrbiton = nullptr;

namespace {

using F = TFormOrbiton;

// The Polish texts set by the constructor over those of the form resource.
struct TCaption {
    TControl* Control;
    // A null Caption or Hint leaves that text of the control as it is.
    const char* Caption;
    const char* Hint;
};

// Shares its index with DefaultPresetIDs and CustomCommandButtons, so a change of order must be
// made in both tables: entry 1, "PTZ 1", goes with preset 80, and entry 13, "Pattern1", with 131.
const char* const DefaultCaptions[CustomCommandCount] = {
    "Menu",     "PTZ 1",    "PTZ 2",    "PTZ 3", "Speed",    "Vector 1", "Vector 2", "Vector 3", "Start",
    "Vector 4", "Vector 5", "Vector 6", "End",   "Pattern1", "Pattern2", "Pattern3", "Pattern4",
};
// Each value has to fit a byte, because LoadSettings masks the number with 0xFF before it stores
// it as the PresetID.
const int DefaultPresetIDs[CustomCommandCount] = {90, 80, 81, 82, 51,  83,  84,  85, 52,
                                                  86, 87, 88, 53, 131, 132, 133, 134};

} // namespace

TFormOrbiton::TFormOrbiton(TComponent* Owner) : TForm(Owner) {
    // Comes first, since the lines below already use the controls, PanelMain among them.
    CreateComponents();
    EnableDoubleBuffering(this);
    JoyDragging = false;
    // The resource's wider client area only holds the timers.
    SetClientWidth(PanelMain->Width());
    PresetAction = cmdGotoPreset;

    FindNumberedComponents(this, PresetButtons, 15, "ButtonPreset", false, 1);
    // The hint loop below and LoadSettings both go through these buttons, so the array is filled
    // before either runs.
    FindNumberedComponents(this, CustomCommandButtons, CustomCommandCount, "ButtonCustomCommand", true, 0);
    FindNumberedComponents(this, ChangeIDButtons, 10, "ButtonChangeID", false, 1);
    FindNumberedComponents(this, AnalyzerIDPanels, 10, "PanelAnalyzerID", false, 1);

    // LoadSettings falls back on these copies, entry by entry, for a caption or preset number that
    // the settings file lacks.
    for (int i = 0; i < CustomCommandCount; ++i) {
        DefaultCommandCaptions[i] = DefaultCaptions[i];
        DefaultCommandPresetIDs[i] = DefaultPresetIDs[i];
    }

    // FormCreate hands this caption on as ClientData.ServerName, so a new window title changes
    // that name too.
    SetCaption(Format("Orbiton %.1f (Serwer)   KORMIL %i", ProgramVersion, ProgramYear));
    SetCaptions();
    LabelAboutTitle->SetCaption(Format("%s %.1f", Application->Title().c_str(), ProgramVersion));
    LabelCKormilYear->SetCaption(Format(AboutTexts::MakerNoticeFormat, ProgramYear));

    for (TButton* button : CustomCommandButtons)
        button->SetHint("Kliknij prawym przyciskiem myszy aby zmienić funkcję");
    for (TButton* button : ChangeIDButtons)
        button->SetHint("Zmiana ID");
}

TFormOrbiton::~TFormOrbiton() {
    // Normally freed by FormDestroy already.
    delete LitPanels;
    delete MacroList;
    // Since LoadSettings this string may hold the web password in clear, so it is overwritten and
    // not merely freed.
    SecureWipe(LoadedAuthPass);
    // The page controls report the removal of their pages while the inherited destructor
    // frees them; this window is gone by then.
    for (TPageControl* pages : {PageControlTop, PageControlBottom, PageControlPortSettings})
        pages->OnChange = nullptr;
}

void TFormOrbiton::SetCaptions() {
    // The table takes the control pointers as they are at the call, so the controls must exist by
    // then.
    const TCaption captions[] = {
        {TabSheetPTZDriver, "Kontroler", nullptr},
        {TabSheetPelcoAnalyzer, "Analizator", nullptr},
        {TabSheetAbout, "O programie", nullptr},
        {TabSheetMessages, "Komunikaty", nullptr},
        {TabSheetSettings, "Ustawienia portu", nullptr},
        {TabSheetMacros, "Makra", nullptr},
        {TabSheetServer, "Serwer HTTP", nullptr},

        {GroupBoxMainDriver, "Sterowanie Pelco:", nullptr},
        {SpeedButtonZoomOut, nullptr, "Pomniejsz"},
        {SpeedButtonZoomIn, nullptr, "Powiększ"},
        {SpeedButtonFocusNear, nullptr, "Ostrość bliżej"},
        {SpeedButtonFocusFar, nullptr, "Ostrość dalej"},
        {SpeedButtonStop, nullptr, "Stop"},
        {SpeedButtonIrisClose, nullptr, "Zamknij przysłonę"},
        {SpeedButtonIrisOpen, nullptr, "Otwórz przysłonę"},
        {LabelPresets, "Presety:", nullptr},
        {RadioButtonGotoPreset, "Idź", nullptr},
        {RadioButtonSetPreset, "Ustaw", nullptr},
        {RadioButtonClearPreset, "Czyść", nullptr},
        {LabelID, "ID:", nullptr},
        {EditID, nullptr, "ID sterownika obrotnicy"},
        {LabelSpeed, "Szyb.:", nullptr},
        {EditSpeed, nullptr, "Szybkość ruchu"},
        {CheckBoxConnect, "Połącz", "Połącz port"},

        {GroupBoxMainAnalyzer, "Analizator Pelco:", nullptr},
        {LabelAnalyzerPreset, "Presety:", nullptr},
        {PanelAnalyzerPresetGoto, "Idź", nullptr},
        {PanelAnalyzerPresetSet, "Ustaw", nullptr},
        {PanelAnalyzerPresetClear, "Czyść", nullptr},
        {LabelAnalyzerID, "ID:", nullptr},
        {PanelFramePelcoD, "Pelco D", nullptr},
        {PanelFramePelcoP, "Pelco P", nullptr},
        {PanelFrameNotRecognized, "Inna ramka danych", nullptr},

        {LabelCheckVersion, "Sprawdź wersję", nullptr},
        {LabelAboutWebsite, "Opis funkcjonalności programu", nullptr},
        {LabelFreewareInfo, AboutTexts::TermsOfUse, nullptr},

        {LabelProtocol, "Protokół:", nullptr},
        {ComboBoxProtocol, nullptr, "Wybór protokołu"},
        {CheckBoxShowCmd, "Pokazuj rozkazy", "Wyświetlanie kodów rozkazów"},
        {CheckBoxDoubleStopCmd, "Podwójny STOP", "Dwukrotne wysyłanie komendy STOP"},
        {TabSheetPortSettingsSerial, "Port szeregowy", nullptr},
        {TabSheetPortSettingsTCP, "Port TCP/IP", nullptr},
        {LabelPort, "Port:", nullptr},
        {ComboBoxPort, nullptr, "Port komunikacyjny"},
        {LabelBaudrate, "Szybkość:", nullptr},
        {ComboBoxSpeed, nullptr, "Szybkość transmisji"},
        {LabelRemoteHost, "Zdalny host:", nullptr},
        {EditRemoteHost, nullptr, "Adres zdalnego hosta (domenowy lub IP)"},
        {LabelRemotePort, "Port:", nullptr},
        {EditRemotePort, nullptr, "Port TCP/IP zdalnego hosta"},

        {CheckBoxMacroPlay, "Odtwarzaj makro", nullptr},
        {CheckBoxMacroRecord, "Nagraj makro", nullptr},
        {CheckBoxMacroLoop, "Pętla", nullptr},
        {ButtonMacroLoad, "Wczytaj...", nullptr},
        {ButtonMacroSave, "Zapisz...", nullptr},
        {LabelMacroLengthLabel, "Długość makra:", nullptr},
        {LabelMacroLengthTimeLabel, "Czas makra:", nullptr},
        {LabelMacroPosLabel, "Postęp:", nullptr},

        {LabelLocalAddress, "Lokalny adres serwera:", nullptr},
        {LabelLocalPort, "Port:", nullptr},
        {CheckBoxServer, "Włączony", nullptr},
        {CheckBoxAuthenticate, "Autentykacja WWW", nullptr},
        {LabelAuthUser, "Użytkownik:", nullptr},
        {LabelAuthPass, "Hasło:", nullptr},
        {LabelPanelWWW, "Panel WWW", nullptr},
    };
    for (const TCaption& entry : captions) {
        TControl* control = entry.Control;
        if (entry.Caption != nullptr)
            control->SetCaption(entry.Caption);
        if (entry.Hint != nullptr)
            control->SetHint(entry.Hint);
    }
}

void TFormOrbiton::FormCreate(TObject* /*Sender*/) {
    MacroList = new TStringList;
    // The handler keeps a bare pointer to this window, so the list must not outlive it.
    MacroList->OnChange = std::bind_front(&F::MacroListChange, this);
    LitPanels = new TMyList<TPanel>;
    // The panels belong to the window.
    LitPanels->OwnsItems = false;
    ClientData.ServerName = Caption();
    LoadWebPage();
    try {
        GetComPortNames(ComboBoxPort->Items());
    } catch (...) {
        // A port list that cannot be read leaves the list as it is.
    }
    // Winsock has to be up before the settings are loaded, because the stored ServerHTTP and
    // Connected values can start the server and the link.
    if (StartupWinsock()) {
        ComboBoxLocalAddressDropDown(nullptr);
    } else {
        // LoadSettings tests this Enabled state, and when it is off it neither ticks the server
        // box nor reads the server's local address.
        CheckBoxServer->SetEnabled(false);
        ComboBoxLocalAddress->SetEnabled(false);
        AddLogLine("Błąd inicjalizacji obsługi sieci - funkcja serwera HTTP oraz połączenie TCP/IP "
                   "będzie nieaktywne.");
    }
}

void TFormOrbiton::TimerLoadSettingsTimer(TObject* /*Sender*/) {
    // Stopped before the loading, so the settings are loaded once, even if LoadSettings throws.
    TimerLoadSettings->SetEnabled(false);
    try {
        LoadSettings();
    } catch (...) {
        // The window is shown however far the settings got.
        Show();
        // Passed on only after Show, so the error does not leave the program running without a
        // window.
        throw;
    }
    Show();
}

void TFormOrbiton::TimerMemoCleanerTimer(TObject* /*Sender*/) {
    TStrings* lines = Memo->Lines();
    const int count = lines->Count();
    if (count > LogCleanerBound) {
        // After a flood more than the usual 500 go, so the log is back within the bound now.
        TStringList kept;
        // The larger value decides where the kept lines begin. If the bound were 1000 and the drop
        // 500, a log of 1001 lines would keep its last 501, and one of 5000 its last 1000.
        for (int i = std::max(LogCleanerDrop, count - LogCleanerBound); i < count; ++i)
            kept.Add(lines->Get(i));
        lines->Assign(&kept);
    }
    // The whole line count is at least the distance to the last line, so this reaches the end from
    // wherever the memo stood. It runs on every tick, also when nothing was cut.
    Memo->LineScroll(lines->Count());
}

void TFormOrbiton::AddLogLine(const AnsiString& Line) {
    TStrings* lines = Memo->Lines();
    const int count = lines->Count();
    if (count >= LogLineCap) {
        // One edit of the memo for the whole batch.
        lines->BeginUpdate();
        try {
            // Removes the oldest lines until LogLineCap - LogCapDrop remain, whatever the count
            // was. With a cap of 2000 and a drop of 100, 2000 lines lose 100 and 2050 lose 150, so
            // 1900 stay either way and the next batch is due only 100 lines later. LogCapDrop must
            // not exceed LogLineCap, or the loop would ask for more lines than there are.
            for (int i = count - LogLineCap + LogCapDrop; i > 0; --i)
                lines->Delete(0);
        } catch (...) {
            // BeginUpdate needs its EndUpdate on the error path too, or the memo would stay locked
            // against repainting.
            lines->EndUpdate();
            throw;
        }
        lines->EndUpdate();
    }
    lines->Add(Line);
}

// LoadSettings also calls this directly after it sets the stored page, so the height and
// visibility match that page from the start.
void TFormOrbiton::PageControlTopChange(TObject* /*Sender*/) {
    TTabSheet* page = PageControlTop->ActivePage();
    // A page carries in its Tag the client height the window takes for it; with no active page the
    // height stays.
    if (page != nullptr)
        SetClientHeight(page->Tag());
    TimerAnalyzerButtonsDisabler->SetEnabled(page == TabSheetPelcoAnalyzer);
    PageControlBottom->SetVisible(page != TabSheetAbout);
    ClearAnalyzerHighlights();
}

void TFormOrbiton::PageControlBottomChange(TObject* /*Sender*/) {
    if (PageControlBottom->ActivePage() != TabSheetMessages)
        return;
    // A position past the text is cut to its end, so the caret lands after the newest entry and
    // ScrollCaret brings that into view.
    Memo->SetSelStart(INT_MAX);
    Memo->ScrollCaret();
}

void TFormOrbiton::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
    if (!CheckBoxServer->Checked()) {
        CanClose = true;
        return;
    }
    // MB_DEFBUTTON2 makes No the default button, so a stray Enter keeps the program and its server
    // running.
    CanClose = Application->MessageBox("Uruchomiono serwer HTTP\n\nCzy potwierdzasz zamknięcie aplikacji?",
                                       Application->Title(), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void TFormOrbiton::Dispatch(TMessage& Message) {
    // This message is answered here and does not go on to TForm; all others take the inherited
    // way.
    if (Message.Msg == WM_QUERYENDSESSION)
        WMQueryEndSession(Message);
    else
        TForm::Dispatch(Message);
}

void TFormOrbiton::WMQueryEndSession(TMessage& Message) {
    // The session may end: no question, the settings are saved on the way out.
    Message.Result = 1;
    // The 1 set above tells Windows that the session may end. The saving itself is left to
    // FormDestroy.
    Application->Terminate();
}

void TFormOrbiton::FormDestroy(TObject* /*Sender*/) {
    // First, so that the file records whether the link was open and the server ran.
    SaveSettings();
    // SaveSettings stores these two boxes as Connected and ServerHTTP; cleared any earlier, both
    // would be written as false and the next start would restore neither.
    CheckBoxConnect->SetChecked(false);
    CheckBoxServer->SetChecked(false);
    // Follows the two boxes, since a TCP link and the server need Winsock until they are closed.
    CleanupWinsock();
    delete LitPanels;
    // The destructor deletes both lists again, and only a null pointer makes that second delete
    // harmless.
    LitPanels = nullptr;
    delete MacroList;
    MacroList = nullptr;
}
