// Link management: opening and closing the serial or TCP link.
#include "Common.h"
#include "OrbitonUnit.h"

// Opens or closes the link according to the state of the connect box, with the active settings
// page choosing serial or TCP. Both paths go through BeginConnect, which stops the reader timer
// and, when the box is cleared, closes the link, unlocks the settings and returns false so the
// caller goes no further. A successful open ends in LinkOpened, which restarts the timer and locks
// the settings. The lock matters because closing and reading both pick the link by the active
// page.
void TFormOrbiton::CheckBoxConnectClick(TObject* /*Sender*/) {
    THourGlass hourGlass;
    if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial)
        ConnectSerial();
    else
        ConnectTcp();
}

// Shared start of both links: true when the box asks for the link to open.
bool TFormOrbiton::BeginConnect(bool Serial) {
    AddLogLine("");
    TimerDataReader->SetEnabled(false);
    if (CheckBoxConnect->Checked()) {
        AddLogLine("Trwa łączenie....");
        return true;
    }
    if (Serial)
        ComPort.Close();
    else
        ClientSocket.Close();
    AddLogLine("Port niepołączony.");
    SetControlEnabled(PageControlPortSettings, true, true);
    return false;
}

// The link is open: queued web commands from before are dropped, reading starts and the
// link's settings are locked.
void TFormOrbiton::LinkOpened() {
    ClientData.Commands.Clear();
    TimerDataReader->SetEnabled(true);
    SetControlEnabled(PageControlPortSettings, false, true);
}

void TFormOrbiton::ConnectSerial() {
    if (!BeginConnect(true))
        return;
    const bool named = ComPort.SetPortName(ComboBoxPort->Text());
    bool ok = named && ComPort.Open() && ComPort.GetState();
    if (ok) {
        ::DCB& dcb = ComPort.DCB;
        dcb.BaudRate = static_cast<DWORD>(StrToIntDef(ComboBoxSpeed->Text(), 2400));
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = 1;
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = 0;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        dcb.fErrorChar = 0;
        dcb.fNull = 0;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = 0;
        ComPort.InQueueSize = 1024;
        ComPort.OutQueueSize = 1024;
        ComPort.Timeouts.ReadIntervalTimeout = 100;
        ComPort.Timeouts.ReadTotalTimeoutMultiplier = 10;
        ComPort.Timeouts.ReadTotalTimeoutConstant = 100;
        ComPort.Timeouts.WriteTotalTimeoutMultiplier = 10;
        ComPort.Timeouts.WriteTotalTimeoutConstant = 100;
        ok = ComPort.SetState() && ComPort.SetupQueues() && ComPort.SetTimeouts() && ComPort.GetState();
    }
    if (ok) {
        LinkOpened();
        AddLogLine("Port połączony.");
        AddLogLine(Format("Port: %s.", ComboBoxPort->Text().c_str()));
        AddLogLine(Format("Szybkość: %i.", static_cast<int>(ComPort.DCB.BaudRate)));
        return;
    }
    // A refused name fails before any system call, so no error code belongs to it.
    AnsiString reason = "nieprawidłowa nazwa portu";
    if (named) {
        const DWORD code = GetLastError();
        reason = code == 0 ? AnsiString("?") : GetSystemErrorText(static_cast<int>(code), "?");
    }
    AddLogLine(Format("Błąd otwarcia portu - %s.", reason.c_str()));
    ShowDisconnectWarning();
    PageControlBottom->SetActivePage(TabSheetMessages);
}

void TFormOrbiton::ConnectTcp() {
    if (!BeginConnect(false))
        return;
    TIPAddress endpoint(0);
    // The port field is 16 bits: 70000 reaches 4464.
    endpoint.Port = static_cast<std::uint16_t>(StrToIntDef(EditRemotePort->Text(), 0) & 0xFFFF);
    bool ok = false;
    if (ResolveHost(endpoint, EditRemoteHost->Text())) {
        ok = ClientSocket.Open() && ClientSocket.Connect(endpoint, 5000);
        if (!ok) {
            AddLogLine(Format("Zdalny host nie odpowiada: %s.", AddressAndPortToString(endpoint).c_str()));
            PageControlBottom->SetActivePage(TabSheetMessages);
        }
    } else {
        AddLogLine(Format("Nie rozpoznano zdalnego hosta: %s.", EditRemoteHost->Text().c_str()));
        PageControlBottom->SetActivePage(TabSheetMessages);
    }
    if (ok) {
        LinkOpened();
        AddLogLine(Format("Połączono z: %s.", AddressAndPortToString(endpoint).c_str()));
        return;
    }
    ShowDisconnectWarning();
}

// Ports plugged in since the start appear; the typed text stays.
void TFormOrbiton::ComboBoxPortDropDown(TObject* /*Sender*/) {
    GetComPortNames(ComboBoxPort->Items());
}

// The TCP page allows connecting only when Winsock is ready, while serial does not depend on it.
// With another page active the box keeps its state.
void TFormOrbiton::PageControlPortSettingsChange(TObject* /*Sender*/) {
    TTabSheet* page = PageControlPortSettings->ActivePage();
    if (page == TabSheetPortSettingsSerial)
        CheckBoxConnect->SetEnabled(true);
    else if (page == TabSheetPortSettingsTCP)
        CheckBoxConnect->SetEnabled(IsWinsockReady());
}
