// The main window: one class whose members are defined in several sources by concern
// (OrbitonUnit.cpp: start-up and shell; OrbitonLayout.cpp: the component tree; one
// source per concern of the operator's work).
#pragma once

#include "Buttons.h"
#include "ClientData.h"
#include "ComCtrls.h"
#include "Commands.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "MacroLines.h"
#include "MyLists.h"
#include "ReceiveFraming.h"
#include "StdCtrls.h"
#include "Tcomsocket.h"
#include "Unittipsocket.h"
#include "Zarvelunit.h"

#include <cstdint>

constexpr double ProgramVersion = 5.6;
constexpr int ProgramYear = 2011;

constexpr int CustomCommandCount = 17;

// The log: at each tick of its cleaner, a log of more than LogCleanerBound lines loses its
// oldest LogCleanerDrop, or as many more as bring it back within the bound. However fast
// lines come, it never holds more than LogLineCap: at the cap the oldest LogCapDrop go at once.
constexpr int LogCleanerBound = 1000;
constexpr int LogCleanerDrop = 500;
constexpr int LogLineCap = 5000;
constexpr int LogCapDrop = 500;

class TFormOrbiton : public TForm {
public:
    explicit TFormOrbiton(TComponent* Owner);
    ~TFormOrbiton() override;

    // The message map: the end of the desktop session goes to WMQueryEndSession.
    void Dispatch(TMessage& Message) override;

    // The components, as the form resource names them (OrbitonLayout.cpp).
    TPanel* PanelMain;
    TPageControl* PageControlTop;
    TTabSheet* TabSheetPTZDriver;
    TGroupBox* GroupBoxMainDriver;
    TSpeedButton* SpeedButtonZoomOut;
    TSpeedButton* SpeedButtonZoomIn;
    TSpeedButton* SpeedButtonLeftUp;
    TSpeedButton* SpeedButtonUp;
    TSpeedButton* SpeedButtonRightUp;
    TSpeedButton* SpeedButtonFocusNear;
    TSpeedButton* SpeedButtonFocusFar;
    TSpeedButton* SpeedButtonLeft;
    TSpeedButton* SpeedButtonStop;
    TSpeedButton* SpeedButtonRight;
    TSpeedButton* SpeedButtonIrisClose;
    TSpeedButton* SpeedButtonIrisOpen;
    TSpeedButton* SpeedButtonLeftDown;
    TSpeedButton* SpeedButtonDown;
    TSpeedButton* SpeedButtonRightDown;
    TLabel* LabelPresets;
    TButton* ButtonPreset1;
    TButton* ButtonPreset2;
    TButton* ButtonPreset3;
    TButton* ButtonPreset4;
    TButton* ButtonPreset5;
    TButton* ButtonPreset6;
    TButton* ButtonPreset7;
    TButton* ButtonPreset8;
    TButton* ButtonPreset9;
    TButton* ButtonPreset10;
    TButton* ButtonPreset11;
    TButton* ButtonPreset12;
    TButton* ButtonPreset13;
    TButton* ButtonPreset14;
    TButton* ButtonPreset15;
    TEdit* EditCustomPresetN;
    TButton* ButtonCustomPresetN;
    TButton* ButtonCustomCommand0;
    TButton* ButtonCustomCommand1;
    TButton* ButtonCustomCommand2;
    TButton* ButtonCustomCommand3;
    TButton* ButtonCustomCommand4;
    TButton* ButtonCustomCommand5;
    TButton* ButtonCustomCommand6;
    TButton* ButtonCustomCommand7;
    TButton* ButtonCustomCommand8;
    TButton* ButtonCustomCommand9;
    TButton* ButtonCustomCommand10;
    TButton* ButtonCustomCommand11;
    TButton* ButtonCustomCommand12;
    TButton* ButtonCustomCommand13;
    TButton* ButtonCustomCommand14;
    TButton* ButtonCustomCommand15;
    TButton* ButtonCustomCommand16;
    TRadioButton* RadioButtonGotoPreset;
    TRadioButton* RadioButtonSetPreset;
    TRadioButton* RadioButtonClearPreset;
    TLabel* LabelID;
    TEdit* EditID;
    TLabel* LabelSpeed;
    TEdit* EditSpeed;
    TCheckBox* CheckBoxConnect;
    TPanel* PanelJoyPane;
    TPaintBox* PaintBoxJoyPane;
    TPanel* PanelJoyButton;
    TButton* ButtonChangeID1;
    TButton* ButtonChangeID2;
    TButton* ButtonChangeID3;
    TButton* ButtonChangeID4;
    TButton* ButtonChangeID5;
    TButton* ButtonChangeID6;
    TButton* ButtonChangeID7;
    TButton* ButtonChangeID8;
    TButton* ButtonChangeID9;
    TButton* ButtonChangeID10;

    TTabSheet* TabSheetPelcoAnalyzer;
    TGroupBox* GroupBoxMainAnalyzer;
    TPanel* PanelAnalyzerZoomOut;
    TImage* ImageAnalyzerZoomOut;
    TPanel* PanelAnalyzerZoomIn;
    TImage* ImageZoomIn;
    TPanel* PanelAnalyzerLeftUp;
    TImage* ImageLeftUp;
    TPanel* PanelAnalyzerUp;
    TImage* ImageUp;
    TPanel* PanelAnalyzerRightUp;
    TImage* ImageRightUp;
    TPanel* PanelAnalyzerFocusNear;
    TImage* ImageFocusNear;
    TPanel* PanelAnalyzerFocusFar;
    TImage* ImageFocusFar;
    TPanel* PanelAnalyzerLeft;
    TImage* ImageLeft;
    TPanel* PanelAnalyzerStop;
    TImage* ImageStop;
    TPanel* PanelAnalyzerRight;
    TImage* ImageRight;
    TPanel* PanelAnalyzerIrisClose;
    TImage* ImageIrisClose;
    TPanel* PanelAnalyzerIrisOpen;
    TImage* ImageIrisOpen;
    TPanel* PanelAnalyzerLeftDown;
    TImage* ImageLeftDown;
    TPanel* PanelAnalyzerDown;
    TImage* ImageDown;
    TPanel* PanelAnalyzerRightDown;
    TImage* ImageRightDown;
    TPanel* PanelAnalyzerPreset;
    TLabel* LabelAnalyzerPreset;
    TLabel* LabelAnalyzerPresetNo;
    TPanel* PanelAnalyzerPresetGoto;
    TPanel* PanelAnalyzerPresetSet;
    TPanel* PanelAnalyzerPresetClear;
    TPanel* PanelAnalyzerDeviceID;
    TLabel* LabelAnalyzerID;
    TLabel* LabelAnalyzerIDNo;
    TPanel* PanelAnalyzerID1;
    TPanel* PanelAnalyzerID2;
    TPanel* PanelAnalyzerID3;
    TPanel* PanelAnalyzerID4;
    TPanel* PanelAnalyzerID5;
    TPanel* PanelAnalyzerID6;
    TPanel* PanelAnalyzerID7;
    TPanel* PanelAnalyzerID8;
    TPanel* PanelAnalyzerID9;
    TPanel* PanelAnalyzerID10;
    TPanel* PanelFramePelcoD;
    TPanel* PanelFramePelcoP;
    TPanel* PanelFrameNotRecognized;
    TPanel* PanelAnalyzerPane;
    TPaintBox* PaintBoxAnalyzerPane;
    TPanel* PanelAnalyzerButton;

    TTabSheet* TabSheetAbout;
    TPanel* PanelAbout;
    TLabel* LabelAboutTitle;
    TImage* ImageAboutLogoKormil;
    TLabel* LabelProducentWebsite;
    TLabel* LabelCKormilYear;
    TLabel* LabelCheckVersion;
    TLabel* LabelAboutWebsite;
    TLabel* LabelFreewareInfo;

    TPageControl* PageControlBottom;
    TTabSheet* TabSheetMessages;
    TMemo* Memo;
    TTabSheet* TabSheetSettings;
    TLabel* LabelProtocol;
    TComboBox* ComboBoxProtocol;
    TCheckBox* CheckBoxShowCmd;
    TCheckBox* CheckBoxDoubleStopCmd;
    TPageControl* PageControlPortSettings;
    TTabSheet* TabSheetPortSettingsSerial;
    TLabel* LabelPort;
    TComboBox* ComboBoxPort;
    TLabel* LabelBaudrate;
    TComboBox* ComboBoxSpeed;
    TTabSheet* TabSheetPortSettingsTCP;
    TLabel* LabelRemoteHost;
    TEdit* EditRemoteHost;
    TLabel* LabelRemotePort;
    TEdit* EditRemotePort;
    TTabSheet* TabSheetMacros;
    TCheckBox* CheckBoxMacroPlay;
    TCheckBox* CheckBoxMacroRecord;
    TCheckBox* CheckBoxMacroLoop;
    TButton* ButtonMacroLoad;
    TButton* ButtonMacroSave;
    TLabel* LabelMacroLengthLabel;
    TLabel* LabelMacroLength;
    TLabel* LabelMacroLengthTimeLabel;
    TLabel* LabelMacroLengthTime;
    TLabel* LabelMacroPosLabel;
    TProgressBar* ProgressBarMacroPos;
    TTabSheet* TabSheetServer;
    TLabel* LabelLocalAddress;
    TComboBox* ComboBoxLocalAddress;
    TLabel* LabelLocalPort;
    TEdit* EditLocalPort;
    TCheckBox* CheckBoxServer;
    TCheckBox* CheckBoxAuthenticate;
    TLabel* LabelAuthUser;
    TEdit* EditAuthUser;
    TLabel* LabelAuthPass;
    TEdit* EditAuthPass;
    TLabel* LabelPanelWWW;

    TTimer* TimerLoadSettings;
    TTimer* TimerMemoCleaner;
    TTimer* TimerDataReader;
    TTimer* TimerCommandRepeater;
    TTimer* TimerAnalyzerButtonsDisabler;
    TTimer* TimerMacroPlaying;
    TTimer* TimerMacroPlayingTime;
    TTimer* TimerDisconnectWarningColorRemover;

    // Start-up and shell (OrbitonUnit.cpp).
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void TimerLoadSettingsTimer(TObject* Sender);
    void TimerMemoCleanerTimer(TObject* Sender);
    // Every log line is added here, which keeps the log within LogLineCap.
    void AddLogLine(const AnsiString& Line);
    void PageControlTopChange(TObject* Sender);
    void PageControlBottomChange(TObject* Sender);
    void WMQueryEndSession(TMessage& Message);

    // Command sending (OrbitonSending.cpp).
    bool SendStandardCommand(std::uint8_t Address, TPelcoCommand Type, std::uint8_t Value);
    bool SendPanTiltCommand(std::uint8_t Address, int Pan, int Tilt);
    bool SendBytes(const std::uint8_t* Data, int Count);
    void LogBytes(const AnsiString& Prefix, const std::uint8_t* Data, int Count);
    bool IsPelcoD();
    void ShowDisconnectWarning();
    void TimerCommandRepeaterTimer(TObject* Sender);
    void TimerDisconnectWarningColorRemoverTimer(TObject* Sender);

    // Operator controls (OrbitonControls.cpp).
    void SpeedButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SpeedButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ButtonPresetClick(TObject* Sender);
    void ButtonCustomCommandClick(TObject* Sender);
    void ButtonCustomPresetMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RadioButtonGotoPresetClick(TObject* Sender);
    void RadioButtonSetPresetClick(TObject* Sender);
    void RadioButtonClearPresetClick(TObject* Sender);
    void ButtonChangeIDClick(TObject* Sender);
    void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);

    // Link management (OrbitonLinks.cpp).
    void CheckBoxConnectClick(TObject* Sender);
    void ConnectSerial();
    void ConnectTcp();
    void ComboBoxPortDropDown(TObject* Sender);
    void PageControlPortSettingsChange(TObject* Sender);

    // Receive path (OrbitonReceive.cpp).
    void TimerDataReaderTimer(TObject* Sender);

    // Frame analyzer (OrbitonAnalyzer.cpp).
    void AnalyzeFrame(bool IsPelcoP, const TPelcoFrame& Frame, int Length);
    void HighlightPanel(TPanel* Panel, bool On);
    void TimerAnalyzerButtonsDisablerTimer(TObject* Sender);

    // Keyboard shortcuts and numeric fields (OrbitonKeyboard.cpp).
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void EditKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void EditKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void EditKeyPress(TObject* Sender, char& Key);
    void EditCustomPresetNChange(TObject* Sender);

    // On-screen joystick (OrbitonJoystick.cpp).
    void PanelJoyButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelJoyButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void PanelJoyButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PaintBoxCrossPanePaint(TObject* Sender);
    void PaintCross(TPaintBox* Box);

    // Macro recorder and player (OrbitonMacros.cpp).
    void CheckBoxMacroPlayClick(TObject* Sender);
    void CheckBoxMacroRecordClick(TObject* Sender);
    void ButtonMacroLoadClick(TObject* Sender);
    void ButtonMacroSaveClick(TObject* Sender);
    void TimerMacroPlayingTimer(TObject* Sender);
    void TimerMacroPlayingTimeTimer(TObject* Sender);
    void RecordMacroCommand(const unsigned char* Data, unsigned Count);
    int GetMacroLineDelay(int Index);
    int GetMacroDuration();
    void ShowMacroDuration(DWORD Milliseconds);
    void PlayMacroLine(int Index);

    // About page and web panel links (OrbitonAbout.cpp).
    void LabelProducentWebsiteClick(TObject* Sender);
    void LabelCheckVersionClick(TObject* Sender);
    void LabelAboutWebsiteClick(TObject* Sender);
    void LabelPanelWWWClick(TObject* Sender);

    // HTTP server control (OrbitonWebServer.cpp).
    void SetServerActive(bool On);
    void CheckBoxServerClick(TObject* Sender);
    void ComboBoxLocalAddressDropDown(TObject* Sender);
    void CheckBoxAuthenticateClick(TObject* Sender);

    // Operations of the concerns that the shell calls.
    void LoadSettings();
    void SaveSettings();
    void LoadWebPage();
    void ClearAnalyzerHighlights();
    void MacroListChange(TObject* Sender);

private:
    // The form resource: every component with its properties and event bindings.
    void CreateComponents();
    // The Polish captions and hints that replace the resource's texts.
    void SetCaptions();
    // Sends a built frame, keeps it for the repeater and arms or stops that; reports a failure.
    bool SendFrame(const TPelcoFrame& Frame, bool PelcoD, bool Repeat);
    // The two log lines of a command that did not go out, then the disconnect warning.
    void ReportFailedSend();
    // A number field read as the sending handlers read it: rewritten as read, low 8 bits.
    std::uint8_t ReadByteField(TEdit* Edit);
    // The stop that ends a press or a wheel pulse, twice with the double stop ticked.
    void SendStops(std::uint8_t Address);
    // The speed button that Ctrl and the key press and release, or null.
    TSpeedButton* ShortcutSpeedButton(WORD Key);
    // The macro page's play, loop and save controls, by whether a macro is held.
    void EnableMacroControls();
    // The open or save prompt for a macro file; true with MacroFileName set when confirmed.
    bool PromptForMacroFile(bool Save);
    // The common steps of opening and closing a link (OrbitonLinks.cpp).
    bool BeginConnect(bool Serial);
    void LinkOpened();

    TCOMSocket ComPort;
    TIPSocket ClientSocket;
    bool JoyDragging = false;
    TPoint JoyOrigin;
    TPelcoFrame LastFrame = {};
    // The fade step of the analyzer, taken from its timer at the first tick.
    int FadeStep = 0;
    int LastFrameLength = 0;
    std::uint8_t ReceiveBuffer[ReceiveBufferSize] = {};
    TPelcoCommand PresetAction = cmdGotoPreset;
    TButton* PresetButtons[15] = {};
    TButton* CustomCommandButtons[CustomCommandCount] = {};
    TButton* ChangeIDButtons[10] = {};
    TPanel* AnalyzerIDPanels[10] = {};
    AnsiString DefaultCommandCaptions[CustomCommandCount];
    int DefaultCommandPresetIDs[CustomCommandCount] = {};
    TMyList<TPanel>* LitPanels = nullptr;
    TCustomCommand CustomCommands[CustomCommandCount];
    DWORD LastJoySendTick = 0;
    TIPSocket* ServerSocket = nullptr;
    TServerThread* ServerThread = nullptr;
    TStringList* MacroList = nullptr;
    int PlayIndex = 0;
    DWORD StartTick = 0;
    DWORD LastTick = 0;
    AnsiString MacroFileName;
    // What loading put into the password field, so that the end can tell whether the
    // operator changed it (OrbitonSettings.cpp); wiped when replaced and with the window.
    AnsiString LoadedAuthPass;
    // The file's value for it as loaded, when that had the form of a sealed one (else empty):
    // what the end writes back while the field is unchanged.
    AnsiString LoadedAuthPassSealed;
    TClientData ClientData;

    friend class TFormOrbitonTest;
};

extern TFormOrbiton* FormOrbiton;
