// The main window's component tree: names, kinds, places, texts, tags, hints, states and
// event bindings as the constructor leaves them.
#include "OrbitonTestAccess.h"
#include "UiTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Pins down how the main window looks right after construction. A hand-written table of rows is
// compared with a newly built form in both directions: each row must find its control, and each
// component that is not a timer must have a row. Further tests cover what the table can't hold:
// the form's own properties, the timers, fonts and alignments, and the button arrays with their
// defaults. Each test builds and frees its own form, so none sees another's changes. Any marks a
// coordinate that is not compared; INT_MIN can't clash with a real place or size.
constexpr int Any = INT_MIN;

// One expected control. Places are relative to the parent control, in pixels. A field set to Any,
// or a null Text, skips that one check; the remaining fields are compared for each row, so an
// empty Hint or Events demands that there is none.
struct Row {
    std::string Name;
    std::string Kind;
    std::string Parent;
    int Left, Top, Width, Height;
    // An empty string is a real expectation: the control must have no text. The pointer owns
    // nothing and has to outlive the row, so give it a literal and not the c_str() of a temporary
    // such as IntToStr(n).
    const char* Text; // null: not looked at
    int Tag;
    std::string Hint;
    bool Enabled;
    // The letters must stand in the order in which EventsOf appends them, because the strings are
    // compared whole: "kph" matches an edit with key, press and change handlers, "hkp" would not.
    std::string Events; // c click, d/u/m mouse down/up/move, k key down and up, p key press,
                        // h change, r drop-down, P paint
};

// Turns the runtime class into the word used in the Kind column. The first cast that succeeds
// wins, so a class derived from another one listed here has to be tested before its base.
std::string KindOf(TComponent* c) {
    if (dynamic_cast<TTabSheet*>(c))
        return "TabSheet";
    if (dynamic_cast<TPageControl*>(c))
        return "PageControl";
    if (dynamic_cast<TGroupBox*>(c))
        return "GroupBox";
    if (dynamic_cast<TPanel*>(c))
        return "Panel";
    if (dynamic_cast<TSpeedButton*>(c))
        return "SpeedButton";
    if (dynamic_cast<TButton*>(c))
        return "Button";
    if (dynamic_cast<TCheckBox*>(c))
        return "CheckBox";
    if (dynamic_cast<TRadioButton*>(c))
        return "RadioButton";
    if (dynamic_cast<TEdit*>(c))
        return "Edit";
    if (dynamic_cast<TComboBox*>(c))
        return "ComboBox";
    if (dynamic_cast<TMemo*>(c))
        return "Memo";
    if (dynamic_cast<TLabel*>(c))
        return "Label";
    if (dynamic_cast<TImage*>(c))
        return "Image";
    if (dynamic_cast<TPaintBox*>(c))
        return "PaintBox";
    if (dynamic_cast<TProgressBar*>(c))
        return "ProgressBar";
    if (dynamic_cast<TTimer*>(c))
        return "Timer";
    // No row has this kind, so a control of a class not listed above fails its comparison instead
    // of passing unnoticed.
    return "?";
}

// Encodes which handlers are bound as a compact string. Only the presence of a handler is seen,
// not which method it leads to, so two swapped handlers of the same event would give the same
// string.
std::string EventsOf(TControl* c) {
    std::string e;
    if (c->OnClick)
        e += 'c';
    if (c->OnMouseDown)
        e += 'd';
    if (c->OnMouseUp)
        e += 'u';
    if (c->OnMouseMove)
        e += 'm';
    // Keyboard events belong to windowed controls, which can take the focus. Labels, speed
    // buttons, images and paint boxes fail this cast and get no key letters.
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        // Down and up share one letter because the table expects them together. With just one
        // bound the result is 'K', which no row contains, so the comparison fails for that
        // control.
        if (w->OnKeyDown && w->OnKeyUp)
            e += 'k';
        else if (w->OnKeyDown || w->OnKeyUp)
            e += 'K'; // only one of the pair: never wanted
        if (w->OnKeyPress)
            e += 'p';
    }
    // Appends to the string captured by reference. OnChange is read through each concrete class in
    // turn, and whichever class has it, the letter is the same.
    auto change = [&](const TNotifyEvent& ev) {
        if (ev)
            e += 'h';
    };
    if (auto* x = dynamic_cast<TEdit*>(c))
        change(x->OnChange);
    if (auto* x = dynamic_cast<TPageControl*>(c))
        change(x->OnChange);
    // A combo box can add two letters, change before drop-down. ComboBoxPort expects "r" alone, so
    // it must have no change handler.
    if (auto* x = dynamic_cast<TComboBox*>(c)) {
        change(x->OnChange);
        if (x->OnDropDown)
            e += 'r';
    }
    // The condition after the semicolon tests the cast before OnPaint is read, so other controls
    // stop at the null pointer.
    if (auto* x = dynamic_cast<TPaintBox*>(c); x && x->OnPaint)
        e += 'P';
    return e;
}

// Builds the whole expected tree: first the controls written out one by one, then the regular
// grids computed by loops. The order of rows has no meaning to the tests, which look controls up
// by name.
std::vector<Row> ExpectedTree() {
    // Shared by ButtonCustomCommand0 in the table and by the sixteen buttons of the loop further
    // down, so all seventeen must show the same tooltip.
    const std::string customHint = "Kliknij prawym przyciskiem myszy aby zmienić funkcję";
    // Tab sheets have Any for their places because the page control sizes them. Some numbers
    // depend on each other: PanelJoyButton is centred in PanelJoyPane, as 83 + 25 + 83 = 191, and
    // the speed buttons are 23 wide at a step of 24, which gives 8, 32, 56, 80 and 104. Move one
    // and its neighbours have to follow.
    std::vector<Row> rows = {
        {"PanelMain", "Panel", "FormOrbiton", 0, 0, 344, 434, "", 0, "", true, ""},
        {"PageControlTop", "PageControl", "PanelMain", 0, 0, 344, 318, nullptr, 0, "", true, "h"},
        {"TabSheetPTZDriver", "TabSheet", "PageControlTop", Any, Any, Any, Any, "Kontroler", 434, "", true,
         ""},
        {"TabSheetPelcoAnalyzer", "TabSheet", "PageControlTop", Any, Any, Any, Any, "Analizator", 363, "",
         true, ""},
        {"TabSheetAbout", "TabSheet", "PageControlTop", Any, Any, Any, Any, "O programie", 318, "", true, ""},
        {"PageControlBottom", "PageControl", "PanelMain", 0, 318, 344, 116, nullptr, 0, "", true, "h"},
        {"TabSheetMessages", "TabSheet", "PageControlBottom", Any, Any, Any, Any, "Komunikaty", 0, "", true,
         ""},
        {"TabSheetSettings", "TabSheet", "PageControlBottom", Any, Any, Any, Any, "Ustawienia portu", 0, "",
         true, ""},
        {"TabSheetMacros", "TabSheet", "PageControlBottom", Any, Any, Any, Any, "Makra", 0, "", true, ""},
        {"TabSheetServer", "TabSheet", "PageControlBottom", Any, Any, Any, Any, "Serwer HTTP", 0, "", true,
         ""},

        {"GroupBoxMainDriver", "GroupBox", "TabSheetPTZDriver", 0, 0, Any, Any, "Sterowanie Pelco:", 0, "",
         true, ""},
        {"SpeedButtonZoomOut", "SpeedButton", "GroupBoxMainDriver", 8, 19, 23, 23, nullptr, 10, "Pomniejsz",
         true, "du"},
        {"SpeedButtonZoomIn", "SpeedButton", "GroupBoxMainDriver", 32, 19, 23, 23, nullptr, 9, "Powiększ",
         true, "du"},
        {"SpeedButtonLeftUp", "SpeedButton", "GroupBoxMainDriver", 56, 19, 23, 23, nullptr, 5, "", true,
         "du"},
        {"SpeedButtonUp", "SpeedButton", "GroupBoxMainDriver", 80, 19, 23, 23, nullptr, 3, "", true, "du"},
        {"SpeedButtonRightUp", "SpeedButton", "GroupBoxMainDriver", 104, 19, 23, 23, nullptr, 7, "", true,
         "du"},
        {"SpeedButtonFocusNear", "SpeedButton", "GroupBoxMainDriver", 8, 43, 23, 23, nullptr, 11,
         "Ostrość bliżej", true, "du"},
        {"SpeedButtonFocusFar", "SpeedButton", "GroupBoxMainDriver", 32, 43, 23, 23, nullptr, 12,
         "Ostrość dalej", true, "du"},
        {"SpeedButtonLeft", "SpeedButton", "GroupBoxMainDriver", 56, 43, 23, 23, nullptr, 1, "", true, "du"},
        {"SpeedButtonStop", "SpeedButton", "GroupBoxMainDriver", 80, 43, 23, 23, nullptr, 0, "Stop", true,
         "d"},
        {"SpeedButtonRight", "SpeedButton", "GroupBoxMainDriver", 104, 43, 23, 23, nullptr, 2, "", true,
         "du"},
        {"SpeedButtonIrisClose", "SpeedButton", "GroupBoxMainDriver", 8, 67, 23, 23, nullptr, 14,
         "Zamknij przysłonę", true, "du"},
        {"SpeedButtonIrisOpen", "SpeedButton", "GroupBoxMainDriver", 32, 67, 23, 23, nullptr, 13,
         "Otwórz przysłonę", true, "du"},
        {"SpeedButtonLeftDown", "SpeedButton", "GroupBoxMainDriver", 56, 67, 23, 23, nullptr, 6, "", true,
         "du"},
        {"SpeedButtonDown", "SpeedButton", "GroupBoxMainDriver", 80, 67, 23, 23, nullptr, 4, "", true, "du"},
        {"SpeedButtonRightDown", "SpeedButton", "GroupBoxMainDriver", 104, 67, 23, 23, nullptr, 8, "", true,
         "du"},
        {"LabelPresets", "Label", "GroupBoxMainDriver", 8, 92, Any, Any, "Presety:", 0, "", true, ""},
        {"EditCustomPresetN", "Edit", "GroupBoxMainDriver", 8, 179, 35, Any, "16", 0, "", true, "kph"},
        {"ButtonCustomPresetN", "Button", "GroupBoxMainDriver", 44, 179, 35, 22, "16", 16, "", true, "c"},
        {"ButtonCustomCommand0", "Button", "GroupBoxMainDriver", 80, 179, 47, 22, "", 0, customHint, true,
         "cd"},
        {"RadioButtonGotoPreset", "RadioButton", "GroupBoxMainDriver", 8, 205, 60, Any, "Idź", 0, "", true,
         "c"},
        {"RadioButtonSetPreset", "RadioButton", "GroupBoxMainDriver", 8, 221, 60, Any, "Ustaw", 0, "", true,
         "c"},
        {"RadioButtonClearPreset", "RadioButton", "GroupBoxMainDriver", 8, 237, 60, Any, "Czyść", 0, "", true,
         "c"},
        {"LabelID", "Label", "GroupBoxMainDriver", 67, 210, Any, Any, "ID:", 0, "", true, ""},
        {"EditID", "Edit", "GroupBoxMainDriver", 102, 206, 25, Any, "1", 0, "ID sterownika obrotnicy", true,
         "kp"},
        {"LabelSpeed", "Label", "GroupBoxMainDriver", 67, 234, Any, Any, "Szyb.:", 0, "", true, ""},
        {"EditSpeed", "Edit", "GroupBoxMainDriver", 102, 230, 25, Any, "255", 0, "Szybkość ruchu", true,
         "kp"},
        {"CheckBoxConnect", "CheckBox", "GroupBoxMainDriver", 8, 262, 121, 17, "Połącz", 0, "Połącz port",
         true, "c"},
        {"PanelJoyPane", "Panel", "GroupBoxMainDriver", 136, 18, 191, 191, "", 0, "", true, ""},
        {"PaintBoxJoyPane", "PaintBox", "PanelJoyPane", 2, 2, 187, 187, nullptr, 0, "", true, "P"},
        {"PanelJoyButton", "Panel", "PanelJoyPane", 83, 83, 25, 25, "", 0, "", true, "dum"},

        {"GroupBoxMainAnalyzer", "GroupBox", "TabSheetPelcoAnalyzer", 0, 0, Any, Any, "Analizator Pelco:", 0,
         "", true, ""},
        {"PanelAnalyzerPreset", "Panel", "GroupBoxMainAnalyzer", 8, 92, 119, 13, "", 0, "", true, ""},
        {"LabelAnalyzerPreset", "Label", "PanelAnalyzerPreset", 0, 0, Any, Any, "Presety:", 0, "", true, ""},
        {"LabelAnalyzerPresetNo", "Label", "PanelAnalyzerPreset", 80, 0, 39, 13, "-", 0, "", true, ""},
        {"PanelAnalyzerPresetGoto", "Panel", "GroupBoxMainAnalyzer", 8, 107, 39, 23, "Idź", 0, "", true, ""},
        {"PanelAnalyzerPresetSet", "Panel", "GroupBoxMainAnalyzer", 48, 107, 39, 23, "Ustaw", 0, "", true,
         ""},
        {"PanelAnalyzerPresetClear", "Panel", "GroupBoxMainAnalyzer", 88, 107, 39, 23, "Czyść", 0, "", true,
         ""},
        {"PanelAnalyzerDeviceID", "Panel", "GroupBoxMainAnalyzer", 8, 138, 119, 13, "", 0, "", true, ""},
        {"LabelAnalyzerID", "Label", "PanelAnalyzerDeviceID", 0, 0, Any, Any, "ID:", 0, "", true, ""},
        {"LabelAnalyzerIDNo", "Label", "PanelAnalyzerDeviceID", Any, 0, Any, 13, "-", 0, "", true, ""},
        {"PanelFramePelcoD", "Panel", "GroupBoxMainAnalyzer", 8, 159, 59, 23, "Pelco D", 0, "", true, ""},
        {"PanelFramePelcoP", "Panel", "GroupBoxMainAnalyzer", 68, 159, 59, 23, "Pelco P", 0, "", true, ""},
        {"PanelFrameNotRecognized", "Panel", "GroupBoxMainAnalyzer", 8, 186, 119, 23, "Inna ramka danych", 0,
         "", true, ""},
        {"PanelAnalyzerPane", "Panel", "GroupBoxMainAnalyzer", 136, 18, 191, 191, "", 0, "", true, ""},
        {"PaintBoxAnalyzerPane", "PaintBox", "PanelAnalyzerPane", 2, 2, 187, 187, nullptr, 0, "", true, "P"},
        {"PanelAnalyzerButton", "Panel", "PanelAnalyzerPane", 83, 83, 25, 25, "", 0, "", true, ""},

        {"PanelAbout", "Panel", "TabSheetAbout", 0, 0, Any, Any, "", 0, "", true, ""},
        {"LabelAboutTitle", "Label", "PanelAbout", 0, 0, Any, 49, "Orbiton 5.6", 0, "", true, ""},
        {"ImageAboutLogoKormil", "Image", "PanelAbout", 0, 49, Any, Any, nullptr, 0, "", true, ""},
        {"LabelProducentWebsite", "Label", "PanelAbout", 0, Any, Any, 20, nullptr, 0, "", true, "c"},
        {"LabelCKormilYear", "Label", "PanelAbout", 0, Any, Any, 30, nullptr, 0, "", true, ""},
        {"LabelCheckVersion", "Label", "PanelAbout", 0, Any, Any, 30, "Sprawdź wersję", 0, "", true, "c"},
        {"LabelAboutWebsite", "Label", "PanelAbout", 0, Any, Any, 30, "Opis funkcjonalności programu", 0, "",
         true, "c"},
        {"LabelFreewareInfo", "Label", "PanelAbout", 0, Any, Any, 30, nullptr, 0, "", true, ""},

        {"Memo", "Memo", "TabSheetMessages", 0, 0, Any, Any, "", 0, "", true, ""},

        {"LabelProtocol", "Label", "TabSheetSettings", 4, 8, Any, Any, "Protokół:", 0, "", true, ""},
        {"ComboBoxProtocol", "ComboBox", "TabSheetSettings", 60, 4, 73, Any, "Pelco-D", 0, "Wybór protokołu",
         true, ""},
        {"CheckBoxShowCmd", "CheckBox", "TabSheetSettings", 4, 36, Any, Any, "Pokazuj rozkazy", 0,
         "Wyświetlanie kodów rozkazów", true, ""},
        {"CheckBoxDoubleStopCmd", "CheckBox", "TabSheetSettings", 4, 60, Any, Any, "Podwójny STOP", 0,
         "Dwukrotne wysyłanie komendy STOP", true, ""},
        {"PageControlPortSettings", "PageControl", "TabSheetSettings", 140, 0, 195, 87, nullptr, 0, "", true,
         "h"},
        {"TabSheetPortSettingsSerial", "TabSheet", "PageControlPortSettings", Any, Any, Any, Any,
         "Port szeregowy", 0, "", true, ""},
        {"TabSheetPortSettingsTCP", "TabSheet", "PageControlPortSettings", Any, Any, Any, Any, "Port TCP/IP",
         0, "", true, ""},
        {"LabelPort", "Label", "TabSheetPortSettingsSerial", 0, 9, 69, Any, "Port:", 0, "", true, ""},
        {"ComboBoxPort", "ComboBox", "TabSheetPortSettingsSerial", 72, 5, 112, Any, nullptr, 0,
         "Port komunikacyjny", true, "r"},
        {"LabelBaudrate", "Label", "TabSheetPortSettingsSerial", 0, 38, 69, Any, "Szybkość:", 0, "", true,
         ""},
        {"ComboBoxSpeed", "ComboBox", "TabSheetPortSettingsSerial", 72, 33, 112, Any, nullptr, 0,
         "Szybkość transmisji", true, "p"},
        {"LabelRemoteHost", "Label", "TabSheetPortSettingsTCP", 0, 9, 69, Any, "Zdalny host:", 0, "", true,
         ""},
        {"EditRemoteHost", "Edit", "TabSheetPortSettingsTCP", 72, 5, 112, Any, "", 0,
         "Adres zdalnego hosta (domenowy lub IP)", true, ""},
        {"LabelRemotePort", "Label", "TabSheetPortSettingsTCP", 0, 38, 69, Any, "Port:", 0, "", true, ""},
        {"EditRemotePort", "Edit", "TabSheetPortSettingsTCP", 72, 33, 112, Any, "", 0,
         "Port TCP/IP zdalnego hosta", true, "kp"},

        {"CheckBoxMacroPlay", "CheckBox", "TabSheetMacros", 8, 8, Any, Any, "Odtwarzaj makro", 0, "", false,
         "c"},
        {"CheckBoxMacroRecord", "CheckBox", "TabSheetMacros", 8, 28, Any, Any, "Nagraj makro", 0, "", true,
         "c"},
        {"CheckBoxMacroLoop", "CheckBox", "TabSheetMacros", 128, 8, Any, Any, "Pętla", 0, "", true, ""},
        {"ButtonMacroLoad", "Button", "TabSheetMacros", 192, 6, 65, 21, "Wczytaj...", 0, "", true, "c"},
        {"ButtonMacroSave", "Button", "TabSheetMacros", 264, 6, 65, 21, "Zapisz...", 0, "", false, "c"},
        {"LabelMacroLengthLabel", "Label", "TabSheetMacros", 192, 32, Any, Any, "Długość makra:", 0, "", true,
         ""},
        {"LabelMacroLength", "Label", "TabSheetMacros", 272, 32, 57, Any, "-", 0, "", true, ""},
        {"LabelMacroLengthTimeLabel", "Label", "TabSheetMacros", 192, 48, Any, Any, "Czas makra:", 0, "",
         true, ""},
        {"LabelMacroLengthTime", "Label", "TabSheetMacros", 272, 48, 57, Any, "-", 0, "", true, ""},
        {"LabelMacroPosLabel", "Label", "TabSheetMacros", 8, 52, Any, Any, "Postęp:", 0, "", false, ""},
        {"ProgressBarMacroPos", "ProgressBar", "TabSheetMacros", 8, 68, 321, 13, nullptr, 0, "", false, ""},

        {"LabelLocalAddress", "Label", "TabSheetServer", 8, 4, Any, Any, "Lokalny adres serwera:", 0, "",
         true, ""},
        {"ComboBoxLocalAddress", "ComboBox", "TabSheetServer", 8, 20, 144, Any, nullptr, 0, "", true, "r"},
        {"LabelLocalPort", "Label", "TabSheetServer", 160, 4, Any, Any, "Port:", 0, "", true, ""},
        {"EditLocalPort", "Edit", "TabSheetServer", 160, 20, 49, Any, "80", 0, "", true, "kp"},
        {"CheckBoxServer", "CheckBox", "TabSheetServer", 8, 46, Any, Any, "Włączony", 0, "", true, "c"},
        {"CheckBoxAuthenticate", "CheckBox", "TabSheetServer", 8, 64, Any, Any, "Autentykacja WWW", 0, "",
         true, "c"},
        {"LabelAuthUser", "Label", "TabSheetServer", 222, 4, Any, Any, "Użytkownik:", 0, "", true, ""},
        {"EditAuthUser", "Edit", "TabSheetServer", 222, 20, 107, Any, "", 0, "", true, ""},
        {"LabelAuthPass", "Label", "TabSheetServer", 222, 44, Any, Any, "Hasło:", 0, "", true, ""},
        {"EditAuthPass", "Edit", "TabSheetServer", 222, 60, 107, Any, "", 0, "", true, ""},
        {"LabelPanelWWW", "Label", "TabSheetServer", 161, 46, 50, 34, "Panel WWW", 0, "", false, "c"},
    };

    // The fifteen analyzer panels sit where the speed buttons sit.
    const struct {
        // Names the panel and the image it holds. The image names follow no single pattern
        // (ImageAnalyzerZoomOut, but ImageZoomIn), so they are spelled out and not derived from
        // the panel's name.
        const char* Panel;
        const char* Image;
        int Left, Top;
    } analyzer[] = {
        {"PanelAnalyzerZoomOut", "ImageAnalyzerZoomOut", 8, 19},
        {"PanelAnalyzerZoomIn", "ImageZoomIn", 32, 19},
        {"PanelAnalyzerLeftUp", "ImageLeftUp", 56, 19},
        {"PanelAnalyzerUp", "ImageUp", 80, 19},
        {"PanelAnalyzerRightUp", "ImageRightUp", 104, 19},
        {"PanelAnalyzerFocusNear", "ImageFocusNear", 8, 43},
        {"PanelAnalyzerFocusFar", "ImageFocusFar", 32, 43},
        {"PanelAnalyzerLeft", "ImageLeft", 56, 43},
        {"PanelAnalyzerStop", "ImageStop", 80, 43},
        {"PanelAnalyzerRight", "ImageRight", 104, 43},
        {"PanelAnalyzerIrisClose", "ImageIrisClose", 8, 67},
        {"PanelAnalyzerIrisOpen", "ImageIrisOpen", 32, 67},
        {"PanelAnalyzerLeftDown", "ImageLeftDown", 56, 67},
        {"PanelAnalyzerDown", "ImageDown", 80, 67},
        {"PanelAnalyzerRightDown", "ImageRightDown", 104, 67},
    };
    // Each entry gives two rows, thirty in all: the panel in the group box and the image inside
    // the panel.
    for (const auto& a : analyzer) {
        rows.push_back(
            {a.Panel, "Panel", "GroupBoxMainAnalyzer", a.Left, a.Top, 23, 23, "", 0, "", true, ""});
        // The parent is the panel, so the place counts from the panel's corner. One pixel stays
        // free on each side: 1 + 21 + 1 = 23.
        rows.push_back({a.Image, "Image", a.Panel, 1, 1, 21, 21, nullptr, 0, "", true, ""});
    }
    // Five buttons to a line, numbered from 1, hence n - 1 in the arithmetic. Button 7 has 6 % 5 =
    // 1 and 6 / 5 = 1, so it sits at 32, 131. Button 15 sits at 104, 155 and ends at 178, one
    // pixel above EditCustomPresetN at 179. The captions are left out here and checked with the
    // arrays.
    for (int n = 1; n <= 15; ++n)
        rows.push_back({"ButtonPreset" + IntToStr(n), "Button", "GroupBoxMainDriver", 8 + 24 * ((n - 1) % 5),
                        107 + 24 * ((n - 1) / 5), 23, 23, nullptr, n, "", true, "c"});
    // Four buttons to a line below the joystick pane, which ends at 18 + 191 = 209. Button 6 has 5
    // % 4 = 1 and 5 / 4 = 1, so it sits at 184, 228. Button 16 starts at 280 and ends at 327,
    // level with the pane's right edge at 136 + 191. Number 0 lies outside this grid and has its
    // own row above.
    for (int n = 1; n <= 16; ++n)
        rows.push_back({"ButtonCustomCommand" + IntToStr(n), "Button", "GroupBoxMainDriver",
                        136 + 48 * ((n - 1) % 4), 210 + 18 * ((n - 1) / 4), 47, 17, "", n, customHint, true,
                        "cd"});
    // Two strips at the same places, one per page, with step and width both 19 so that neighbours
    // touch: number 10 starts at 136 + 171 = 307. The buttons have a hint and a click handler, the
    // panels have neither.
    for (int n = 1; n <= 10; ++n) {
        rows.push_back({"ButtonChangeID" + IntToStr(n), "Button", "GroupBoxMainDriver", 136 + 19 * (n - 1), 0,
                        19, 17, nullptr, 0, "Zmiana ID", true, "c"});
        rows.push_back({"PanelAnalyzerID" + IntToStr(n), "Panel", "GroupBoxMainAnalyzer", 136 + 19 * (n - 1),
                        0, 19, 17, nullptr, 0, "", true, ""});
    }
    // The table holds 103 rows and the loops add 30 + 15 + 16 + 20 = 81, which makes the 184 that
    // the first test expects. A control added to the window needs a row here and a change to both
    // totals there.
    return rows;
}

// Gives each test a form straight from its constructor. FormCreate has not run at that point: the
// test of the arrays relies on MacroList still being null.
class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the form, which takes Application as its owner.
        EnsureApplication();
        form = new TFormOrbiton(Application);
        // The name is set by hand because the table names FormOrbiton as the parent of PanelMain.
        // Without it that row's parent check would fail.
        form->SetName("FormOrbiton");
    }
    // Freeing the form also destroys the components it owns, so no pointer to a control may be
    // kept beyond a test.
    void TearDown() override { form->Free(); }

    TFormOrbiton* form = nullptr;
};

TEST_F(MainWindowLayout, EveryComponentAsTheFormResourceAndTheConstructorLeaveIt) {
    const std::vector<Row> rows = ExpectedTree();
    // Points into rows, which is const and so can't reallocate under the pointers. A name entered
    // twice would collapse into one entry; the real component missing from the table would then be
    // reported by the second loop.
    std::map<std::string, const Row*> byName;
    for (const Row& row : rows)
        byName[row.Name] = &row;
    // 192 components: these rows and the eight timers; nothing else, nothing unnamed.
    EXPECT_EQ(rows.size(), 184u);
    // Counts what the form owns, at whatever depth it is shown: owner and parent are separate
    // relations, and a button inside a nested panel still counts here.
    EXPECT_EQ(form->ComponentCount(), 192);

    for (const Row& row : rows) {
        // Adds the control's name to any failure below, which would otherwise show only the two
        // values that differ.
        SCOPED_TRACE(row.Name);
        // The cast to TControl also turns away a non-visual component, so a timer listed as a row
        // would fail here. The ASSERT leaves the test at the first missing control, and later rows
        // are then not compared.
        auto* control = dynamic_cast<TControl*>(form->FindComponent(row.Name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Name(), row.Name) << "name spelled exactly";
        EXPECT_EQ(KindOf(control), row.Kind);
        // Checked before the parent's name is read, since a control that was created but not
        // placed in a container has a null parent.
        ASSERT_NE(control->Parent(), nullptr);
        EXPECT_EQ(control->Parent()->Name(), row.Parent);
        if (row.Left != Any) {
            EXPECT_EQ(control->Left(), row.Left);
        }
        if (row.Top != Any) {
            EXPECT_EQ(control->Top(), row.Top);
        }
        if (row.Width != Any) {
            EXPECT_EQ(control->Width(), row.Width);
        }
        if (row.Height != Any) {
            EXPECT_EQ(control->Height(), row.Height);
        }
        // The guard is needed because a std::string must not be compared with a null pointer. For
        // edits and combo boxes the caption is the content, so EditSpeed has to start with 255 and
        // ComboBoxProtocol with Pelco-D.
        if (row.Text != nullptr) {
            EXPECT_EQ(control->Caption(), row.Text);
        }
        EXPECT_EQ(control->Tag(), row.Tag);
        EXPECT_EQ(control->Hint(), row.Hint);
        // Reads as "if there is a hint, showing it is switched on". Controls without a hint pass
        // whatever their ShowHint says.
        EXPECT_TRUE(control->Hint().empty() || control->ShowHint()) << "a hint shows as a tooltip";
        EXPECT_EQ(control->Enabled(), row.Enabled);
        // This is the control's own flag. It is true even though the form is still hidden and most
        // tab sheets are not the active page.
        EXPECT_TRUE(control->Visible());
        // Equality works both ways: a handler too many fails just like a missing one.
        EXPECT_EQ(EventsOf(control), row.Events);
    }
    // The opposite direction, from the form to the table, finds components that nobody listed.
    // Timers are let through here because they have no place or parent; TheTimers looks them up by
    // name.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        EXPECT_FALSE(c->Name().empty());
        if (dynamic_cast<TTimer*>(c) == nullptr) {
            EXPECT_TRUE(byName.count(c->Name())) << c->Name() << " is not in the layout";
        }
    }
}

// The form is not among its own components, so the table can't describe it. Its properties and
// events are checked here.
TEST_F(MainWindowLayout, TheFormItself) {
    EXPECT_EQ(form->Caption(), "Orbiton 5.6 (Serwer)   KORMIL 2011");
    // The client area equals PanelMain's 344 by 434, so the panel fills the window exactly.
    EXPECT_EQ(form->ClientWidth(), 344);
    EXPECT_EQ(form->ClientHeight(), 434);
    EXPECT_EQ(form->BorderStyle(), bsSingle);
    EXPECT_EQ(form->BorderIcons(), (TBorderIcons{biSystemMenu, biMinimize}));
    // With KeyPreview on, the form receives keys before the focused control does. The form's
    // OnKeyDown and OnKeyUp below depend on it whenever a child has the focus.
    EXPECT_TRUE(form->KeyPreview());
    // With scaling off, the form does not resize its controls for another screen resolution. The
    // pixel places in the table count on that.
    EXPECT_FALSE(form->Scaled());
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    // A negative height gives the character height without the extra leading. Here 11 pixels are 8
    // points at 96 dots per inch: 8 * 96 / 72 = 10.67, rounded.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_FALSE(form->Visible()) << "hidden until the settings are applied";
    EXPECT_TRUE(form->OnCreate && form->OnDestroy && form->OnCloseQuery);
    EXPECT_TRUE(form->OnKeyDown && form->OnKeyUp && form->OnMouseWheel);
    // The page each control starts on. The settings page is the second of the lower tabs in the
    // table, so it does not come up just by being first.
    EXPECT_EQ(form->PageControlTop->ActivePage(), form->TabSheetPTZDriver);
    EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetSettings);
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsSerial);
    EXPECT_TRUE(form->DoubleBuffered());
    EXPECT_TRUE(form->PageControlBottom->DoubleBuffered());
}

// Intervals are in milliseconds. Only the first two start enabled; the other six must be off in a
// new form.
TEST_F(MainWindowLayout, TheTimers) {
    const struct {
        const char* Name;
        unsigned Interval;
        bool Enabled;
    } timers[] = {
        {"TimerLoadSettings", 1, true},
        {"TimerMemoCleaner", 10000, true},
        {"TimerDataReader", 250, false},
        {"TimerCommandRepeater", 250, false},
        {"TimerAnalyzerButtonsDisabler", 50, false},
        {"TimerMacroPlaying", 1000, false},
        {"TimerMacroPlayingTime", 200, false},
        {"TimerDisconnectWarningColorRemover", 2000, false},
    };
    for (const auto& t : timers) {
        auto* timer = dynamic_cast<TTimer*>(form->FindComponent(t.Name));
        ASSERT_NE(timer, nullptr) << t.Name;
        EXPECT_EQ(timer->Interval(), t.Interval) << t.Name;
        EXPECT_EQ(timer->Enabled(), t.Enabled) << t.Name;
        // A handler is required of the disabled timers too, so that enabling one is enough to make
        // it work.
        EXPECT_TRUE(static_cast<bool>(timer->OnTimer)) << t.Name;
    }
}

// Checks untouched state first and then shows the form to measure the About page. The order
// matters: a check that needs the form as the constructor left it belongs above the call to Show.
TEST_F(MainWindowLayout, ControlPropertiesBeyondThePlaces) {
    // MaxLength limits characters, not values. Three fit the 255 that EditSpeed starts with, and
    // five fit the highest TCP port, 65535.
    EXPECT_EQ(form->EditCustomPresetN->MaxLength(), 3);
    EXPECT_EQ(form->EditID->MaxLength(), 3);
    EXPECT_EQ(form->EditSpeed->MaxLength(), 3);
    EXPECT_EQ(form->EditRemotePort->MaxLength(), 5);
    EXPECT_EQ(form->EditLocalPort->MaxLength(), 5);
    EXPECT_EQ(form->EditAuthUser->MaxLength(), 32);
    EXPECT_EQ(form->EditAuthPass->MaxLength(), 32);
    EXPECT_EQ(form->EditAuthPass->PasswordChar(), '*');
    // Zero means the text is shown as typed, in contrast to the masked password field.
    EXPECT_EQ(form->EditAuthUser->PasswordChar(), 0);
    // The checked button has to agree with the form's stored preset action, which the test of the
    // arrays expects to be cmdGotoPreset.
    EXPECT_TRUE(form->RadioButtonGotoPreset->Checked());
    EXPECT_FALSE(form->RadioButtonSetPreset->Checked());
    EXPECT_FALSE(form->RadioButtonClearPreset->Checked());
    EXPECT_TRUE(form->Memo->ReadOnly());
    EXPECT_EQ(form->Memo->ScrollBars(), ssVertical);
    EXPECT_EQ(form->Memo->Lines()->Count(), 0);

    EXPECT_EQ(form->ComboBoxProtocol->Style(), csDropDownList);
    // An ASSERT, because Get(1) on a shorter list would be out of range. Item 0 is covered through
    // the caption in the table together with ItemIndex 0.
    ASSERT_EQ(form->ComboBoxProtocol->Items()->Count(), 2);
    EXPECT_EQ(form->ComboBoxProtocol->Items()->Get(1), "Pelco-P");
    EXPECT_EQ(form->ComboBoxProtocol->ItemIndex(), 0);
    // Unlike the other combo boxes here, this one has an editable field, so a port name that is
    // not in the list can be typed in.
    EXPECT_EQ(form->ComboBoxPort->Style(), csDropDown);
    EXPECT_EQ(form->ComboBoxPort->DropDownCount(), 16);
    EXPECT_EQ(form->ComboBoxSpeed->Style(), csDropDownList);
    EXPECT_EQ(form->ComboBoxSpeed->DropDownCount(), 16);
    // Text joins the items with a line break after each, the last included. One comparison thus
    // fixes all fifteen speeds, their order and the absence of extras.
    EXPECT_EQ(form->ComboBoxSpeed->Items()->Text(),
              "1200\r\n2400\r\n4800\r\n7200\r\n9600\r\n14400\r\n19200\r\n28800\r\n38400\r\n56000\r\n57600\r\n"
              "115200\r\n230400\r\n460800\r\n921600\r\n");
    EXPECT_EQ(form->ComboBoxLocalAddress->Style(), csDropDownList);
    EXPECT_EQ(form->ComboBoxLocalAddress->DropDownCount(), 32);

    EXPECT_EQ(form->ProgressBarMacroPos->Min(), 0);
    EXPECT_EQ(form->ProgressBarMacroPos->Max(), 100);
    EXPECT_TRUE(form->ProgressBarMacroPos->Smooth());
    EXPECT_TRUE(form->PageControlBottom->MultiLine());

    EXPECT_EQ(form->PanelMain->Align(), alLeft);
    EXPECT_EQ(form->PanelMain->BevelOuter(), bvNone);
    // The client-aligned control takes what the bottom one leaves: 434 - 116 = 318, the height
    // given in the table. Changing the height of PageControlBottom therefore moves both.
    EXPECT_EQ(form->PageControlTop->Align(), alClient);
    EXPECT_EQ(form->PageControlBottom->Align(), alBottom);
    EXPECT_EQ(form->TabSheetPTZDriver->BorderWidth(), 2);
    EXPECT_EQ(form->TabSheetPelcoAnalyzer->BorderWidth(), 2);
    // An outer and an inner bevel of one pixel each take two pixels per side, which is why the
    // paint boxes sit at 2, 2 and measure 187 in a pane of 191.
    for (TPanel* pane : {form->PanelJoyPane, form->PanelAnalyzerPane}) {
        EXPECT_EQ(pane->BevelOuter(), bvLowered);
        EXPECT_EQ(pane->BevelInner(), bvLowered);
        EXPECT_EQ(pane->Color(), clAppWorkSpace);
    }
    for (TPanel* knob : {form->PanelJoyButton, form->PanelAnalyzerButton}) {
        EXPECT_EQ(knob->BevelInner(), bvRaised);
        EXPECT_TRUE(knob->Font()->Style().Contains(fsBold));
    }
    // Only the driver page's knob can be dragged: its row has the mouse events "dum", while
    // PanelAnalyzerButton has none, and so the hand cursor is asked of this one alone.
    EXPECT_EQ(form->PanelJoyButton->Cursor(), crHandPoint);
    // Button 0 stands out in bold from the numbered grid; button 1 serves as the sample for the
    // ordinary ones.
    EXPECT_TRUE(form->ButtonCustomCommand0->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(form->ButtonCustomCommand1->Font()->Style().Contains(fsBold));
    EXPECT_TRUE(form->CheckBoxConnect->Font()->Style().Contains(fsBold));

    EXPECT_EQ(form->PanelAbout->Color(), clWhite);
    EXPECT_EQ(form->LabelAboutTitle->Font()->Height(), -19);
    EXPECT_TRUE(form->LabelAboutTitle->Font()->Style().Contains(fsBold));
    EXPECT_EQ(form->LabelAboutTitle->Alignment(), taCenter);
    EXPECT_EQ(form->LabelAboutTitle->Layout(), tlBottom);
    EXPECT_FALSE(form->ImageAboutLogoKormil->Picture()->Empty());
    // The About page has its size once it is shown.
    form->Show();
    // Setting the active page from code does not raise OnChange in the VCL, so the handler is
    // called by hand, as a click on the tab would do.
    form->PageControlTop->SetActivePage(form->TabSheetAbout);
    form->PageControlTopChange(form->PageControlTop);
    Pump(20);
    // From top to bottom under the logo, each centred and wrapped.
    TLabel* lines[] = {form->LabelProducentWebsite, form->LabelCKormilYear, form->LabelCheckVersion,
                       form->LabelAboutWebsite, form->LabelFreewareInfo};
    // The array must list the labels from top to bottom, since each one has to begin exactly where
    // the one before it ends. With the table's heights 20 + 30 + 30 + 30 + 30 = 140, the first
    // label begins 140 pixels above the panel's lower edge.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i]->Align(), alBottom);
        EXPECT_EQ(lines[i]->Alignment(), taCenter);
        EXPECT_TRUE(lines[i]->WordWrap());
        // The table leaves three of these texts unchecked, so this at least makes sure that
        // something is shown.
        EXPECT_FALSE(lines[i]->Caption().empty());
        if (i > 0) {
            EXPECT_EQ(lines[i]->Top(), lines[i - 1]->Top() + lines[i - 1]->Height()) << lines[i]->Name();
        }
    }
    // Closes the chain: the last label, 30 high, ends at the panel's lower edge. Without this the
    // whole stack could be shifted and still pass the loop.
    EXPECT_EQ(form->LabelFreewareInfo->Top() + 30, form->PanelAbout->ClientHeight());
    EXPECT_NE(form->LabelCKormilYear->Caption().find("2011"), std::string::npos);
    // These labels act as links: each has a click handler in the table, and the underline and hand
    // cursor are what tell the user so.
    for (TLabel* link : {form->LabelProducentWebsite, form->LabelCheckVersion, form->LabelAboutWebsite,
                         form->LabelPanelWWW}) {
        EXPECT_TRUE(link->Font()->Style().Contains(fsUnderline)) << link->Name();
        EXPECT_EQ(link->Cursor(), crHandPoint) << link->Name();
    }
    EXPECT_EQ(form->LabelPanelWWW->Alignment(), taCenter);
    EXPECT_EQ(form->LabelPanelWWW->Layout(), tlCenter);
    EXPECT_TRUE(form->LabelPanelWWW->WordWrap());
    // Right alignment matters where a label is wider than its text. LabelPort spans 0 to 69, so
    // its text ends just before the combo box at 72.
    for (TLabel* right : {form->LabelID, form->LabelSpeed, form->LabelPort, form->LabelBaudrate,
                          form->LabelRemoteHost, form->LabelRemotePort, form->LabelMacroLength,
                          form->LabelMacroLengthTime, form->LabelAnalyzerPresetNo, form->LabelAnalyzerIDNo})
        EXPECT_EQ(right->Alignment(), taRightJustify) << right->Name();
    // Samples from the top left, the middle row and the bottom right of the grid. The remaining
    // buttons' pictures are not checked.
    for (TSpeedButton* button : {form->SpeedButtonZoomOut, form->SpeedButtonStop, form->SpeedButtonRightDown})
        EXPECT_FALSE(button->Glyph()->Empty()) << button->Name();
    for (TImage* image : {form->ImageAnalyzerZoomOut, form->ImageStop, form->ImageRightDown}) {
        EXPECT_FALSE(image->Picture()->Empty()) << image->Name();
        // Lets the colour of the panel behind show through the picture.
        EXPECT_TRUE(image->Transparent());
    }
}

TEST_F(MainWindowLayout, ControlArraysMembersAndDefaults) {
    // The accessors hand out bare pointers without a length. The loop bounds 15, 17, 10 and 10
    // have to match the form's arrays, or the test reads past their ends.
    TButton** presets = TFormOrbitonTest::PresetButtons(form);
    TButton** commands = TFormOrbitonTest::CustomCommandButtons(form);
    TButton** ids = TFormOrbitonTest::ChangeIDButtons(form);
    TPanel** panels = TFormOrbitonTest::AnalyzerIDPanels(form);
    // Index and number differ by one: presets[0] is ButtonPreset1 with tag 1 and caption "1". The
    // null check comes first because a slot left unfilled would crash the lines after it.
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(presets[i], nullptr);
        EXPECT_EQ(presets[i]->Name(), "ButtonPreset" + IntToStr(i + 1));
        EXPECT_EQ(presets[i]->Tag(), i + 1) << "the resource's tag stays";
        EXPECT_EQ(presets[i]->Caption(), IntToStr(i + 1));
    }
    // Here index and number agree, because the set begins with ButtonCustomCommand0. Captions are
    // not compared, as the table already expects them to be empty.
    for (int i = 0; i < 17; ++i) {
        ASSERT_NE(commands[i], nullptr);
        EXPECT_EQ(commands[i]->Name(), "ButtonCustomCommand" + IntToStr(i));
        EXPECT_EQ(commands[i]->Tag(), i);
    }
    // Buttons and panels share the loop since slot i means the same ID, i + 1, on both pages.
    // Their tags are 0 in the table, so the number is found only in name and caption.
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(ids[i], nullptr);
        EXPECT_EQ(ids[i]->Name(), "ButtonChangeID" + IntToStr(i + 1));
        EXPECT_EQ(ids[i]->Caption(), IntToStr(i + 1));
        ASSERT_NE(panels[i], nullptr);
        EXPECT_EQ(panels[i]->Name(), "PanelAnalyzerID" + IntToStr(i + 1));
        EXPECT_EQ(panels[i]->Caption(), IntToStr(i + 1));
    }

    // Parallel to presetIDs and to the command buttons: index 8 pairs "Start" with 52. An entry
    // inserted in one list has to go into the other at the same index.
    const char* captions[] = {"Menu",     "PTZ 1",    "PTZ 2",    "PTZ 3",    "Speed",    "Vector 1",
                              "Vector 2", "Vector 3", "Start",    "Vector 4", "Vector 5", "Vector 6",
                              "End",      "Pattern1", "Pattern2", "Pattern3", "Pattern4"};
    const int presetIDs[] = {90, 80, 81, 82, 51, 83, 84, 85, 52, 86, 87, 88, 53, 131, 132, 133, 134};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(TFormOrbitonTest::DefaultCommandCaptions(form)[i], captions[i]);
        EXPECT_EQ(TFormOrbitonTest::DefaultCommandPresetIDs(form)[i], presetIDs[i]);
        // The records stay as their constructor left them until the settings load.
        const TCustomCommand& command = TFormOrbitonTest::CustomCommands(form)[i];
        // The defaults above are already filled in, yet the records don't hold them: each still
        // has an empty caption and preset 1, whatever its index.
        EXPECT_TRUE(command.Caption.empty());
        EXPECT_EQ(command.Type, ctGotoPreset);
        EXPECT_EQ(command.PresetID, 1);
    }
    EXPECT_EQ(TFormOrbitonTest::PresetAction(form), cmdGotoPreset);
    // Also proves that constructing the form alone does not run FormCreate, so code that uses the
    // list needs that step first.
    EXPECT_EQ(TFormOrbitonTest::MacroList(form), nullptr) << "made by FormCreate";
    EXPECT_EQ(TFormOrbitonTest::LitPanels(form), nullptr);
}

// The analyzer page shows a lit panel where the driver page has the button.
TEST_F(MainWindowLayout, AnalyzerPanelsSitWhereTheButtonsSit) {
    // The common endings of both families of names; each gives one "SpeedButton" and one
    // "PanelAnalyzer" control. A new direction or function must be added here as well as in the
    // table.
    const char* commands[] = {"ZoomOut",   "ZoomIn",   "LeftUp",   "Up",   "RightUp",
                              "FocusNear", "FocusFar", "Left",     "Stop", "Right",
                              "IrisClose", "IrisOpen", "LeftDown", "Down", "RightDown"};
    for (const char* command : commands) {
        auto* button = dynamic_cast<TControl*>(form->FindComponent(std::string("SpeedButton") + command));
        auto* panel = dynamic_cast<TControl*>(form->FindComponent(std::string("PanelAnalyzer") + command));
        // Both pointers are tested before use, since a misspelled ending would make either lookup
        // return null.
        ASSERT_TRUE(button && panel) << command;
        // Compares the two pages with each other and not with fixed numbers, so it still holds its
        // rule if both grids are moved together.
        EXPECT_EQ(button->BoundsRect(), panel->BoundsRect()) << command;
        // Bounds are relative to the parent, so equal buttons could still appear apart if their
        // group boxes differed. The table leaves the size of those boxes open; here the two must
        // be equal.
        EXPECT_EQ(button->Parent()->BoundsRect(), panel->Parent()->BoundsRect()) << command;
    }
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(
            dynamic_cast<TControl*>(form->FindComponent("ButtonChangeID" + IntToStr(n)))->BoundsRect(),
            dynamic_cast<TControl*>(form->FindComponent("PanelAnalyzerID" + IntToStr(n)))->BoundsRect());
}

} // namespace
