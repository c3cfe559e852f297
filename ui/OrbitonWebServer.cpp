// The embedded HTTP server: switching it on and off, its addresses and its page.
#include "Common.h"
#include "OrbitonUnit.h"
#include "Resources.h"
#include "WebHandler.h"

namespace {

const char* const PagePlaceholder = "ORBITON_SERVER";
const char* const BuiltInPage = "ResourceIndexHTML.html";

void ReplaceAll(AnsiString& text, const AnsiString& from, const AnsiString& to) {
    for (std::size_t at = text.find(from); at != AnsiString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// Every call first tears down what runs, so there is no restart without passing through off.
void TFormOrbiton::SetServerActive(bool On) {
    CheckBoxAuthenticate->SetEnabled(true);
    CheckBoxAuthenticateClick(CheckBoxAuthenticate);
    LabelPanelWWW->SetEnabled(false);
    for (TControl* control :
         {static_cast<TControl*>(LabelLocalAddress), static_cast<TControl*>(ComboBoxLocalAddress),
          static_cast<TControl*>(LabelLocalPort), static_cast<TControl*>(EditLocalPort)})
        control->SetEnabled(!On);
    AddLogLine("");
    // The thread goes first: its stop waits for every connection it started.
    delete ServerThread;
    ServerThread = nullptr;
    delete ServerSocket;
    ServerSocket = nullptr;
    if (!On) {
        AddLogLine("Serwer HTTP wyłączony.");
        return;
    }
    AddLogLine("Aktywacja serwera HTTP...");

    // Outside the port range the system chooses a free port, shown afterwards.
    int port = StrToIntDef(EditLocalPort->Text(), 0);
    if (port < 0 || port > 65535)
        port = 0;
    TIPAddress address(0);
    address.Port = static_cast<std::uint16_t>(port);
    ServerSocket = new TIPSocket;
    const bool listening = StringToAddress(address, ComboBoxLocalAddress->Text()) && ServerSocket->Open() &&
                           ServerSocket->Bind(address) && ServerSocket->Listen(10) &&
                           ServerSocket->GetLocalAddress(address);
    if (!listening) {
        const int code = WSAGetLastError();
        const AnsiString reason = code == 0 ? AnsiString("?") : GetSystemErrorText(code, "?");
        PageControlBottom->SetActivePage(TabSheetMessages);
        AddLogLine(Format("Błąd aktywacji serwera HTTP: %s", reason.c_str()));
        CheckBoxServer->SetChecked(false);
        return;
    }

    AddLogLine(Format("Serwer HTTP nasłuchuje pod adresem: %s...", AddressAndPortToString(address).c_str()));
    CheckBoxAuthenticate->SetEnabled(false);
    LabelPanelWWW->SetEnabled(true);
    // Written before the accept thread exists; connection threads only read it.
    ClientData.Authenticate = CheckBoxAuthenticate->Checked();
    ClientData.User = EditAuthUser->Text();
    ClientData.Password = EditAuthPass->Text();
    ComboBoxLocalAddress->SetItemIndex(ComboBoxLocalAddress->Items()->IndexOf(AddressToString(address)));
    EditLocalPort->SetText(IntToStr(address.Port));
    ServerThread = new TServerThread(ServerSocket, HandleWebRequest, true, &ClientData);
    ServerThread->PollTimeoutMs = 2000;
}

void TFormOrbiton::CheckBoxServerClick(TObject* /*Sender*/) {
    THourGlass hourGlass;
    SetServerActive(CheckBoxServer->Checked());
}

// The choice stays when the address is still offered.
void TFormOrbiton::ComboBoxLocalAddressDropDown(TObject* /*Sender*/) {
    const AnsiString chosen = ComboBoxLocalAddress->Text();
    TStrings* items = ComboBoxLocalAddress->Items();
    GetLocalAddresses(items);
    items->Insert(0, "0.0.0.0");
    items->Insert(1, "127.0.0.1");
    ComboBoxLocalAddress->SetItemIndex(items->IndexOf(chosen));
}

// The credentials can only take effect at the next start.
void TFormOrbiton::CheckBoxAuthenticateClick(TObject* /*Sender*/) {
    const bool enabled = CheckBoxAuthenticate->Checked() && !CheckBoxServer->Checked();
    for (TControl* control : {static_cast<TControl*>(LabelAuthUser), static_cast<TControl*>(EditAuthUser),
                              static_cast<TControl*>(LabelAuthPass), static_cast<TControl*>(EditAuthPass)})
        control->SetEnabled(enabled);
}

// "index.html" of the current directory replaces the built-in page; an unreadable or empty
// one, or one that is no regular file (which is never waited on), gives the built-in page.
void TFormOrbiton::LoadWebPage() {
    AnsiString page;
    try {
        if (FileExists("index.html")) {
            TStringList lines;
            lines.LoadFromFile("index.html");
            for (int i = 0; i < lines.Count(); ++i)
                page += lines[i] + "\r\n";
        }
    } catch (...) {
        page.clear();
    }
    if (page.empty())
        page = FindResourceData(BuiltInPage);
    ReplaceAll(page, PagePlaceholder, ClientData.ServerName);
    ClientData.Page = page;
}
