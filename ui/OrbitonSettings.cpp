// The settings file beside the program.
#include "DataProtection.h"
#include "IniFiles.h"
#include "OrbitonUnit.h"
#include "SecureMemory.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace {

// Every key lives in this one section, which SaveSettings erases as a whole before writing, so a
// key that it does not write again is gone after the next save.
const char* const Section = "Settings";

// Only the extension changes: C:\Cam\Tool.exe gives C:\Cam\Tool.ini. A renamed program therefore
// looks for a different file.
AnsiString SettingsFileName() {
    return ChangeFileExt(Application->ExeName(), ".ini");
}

// Tells whether the text could be bytes written as hexadecimal: "12AB" passes, "ABC" fails on its
// odd length and an empty text fails at once. The cast is needed because isxdigit is undefined for
// a negative char, which a Polish letter can be.
bool IsHexPairs(const AnsiString& text) {
    return !text.empty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
}

// The value stored for the password, and whether it has the form of a sealed one: hex pairs
// with room for a nonce and a tag. Bytes holds what the pairs decode to.
struct TStoredPassword {
    AnsiString Text;
    bool Sealed = false;
    AnsiString Bytes;
};

TStoredPassword ReadStoredPassword(TIniFile& ini, TMemoryStream& stream) {
    TStoredPassword stored;
    stored.Text = ini.ReadString(Section, "AuthenticatePass", "");
    if (IsHexPairs(stored.Text)) {
        ini.ReadBinaryStream(Section, "AuthenticatePass", &stream);
        stored.Bytes.assign(reinterpret_cast<const char*>(stream.Memory()),
                            static_cast<std::size_t>(stream.Size()));
        stream.Clear();
        stored.Sealed = HasProtectedForm(stored.Bytes);
    }
    return stored;
}

// The stored password: sealed for this user, or in clear as files written without
// protection (or copied from another account) hold it.
AnsiString OpenPassword(const TStoredPassword& stored) {
    AnsiString plain;
    return stored.Sealed && UnprotectData(stored.Bytes, plain) ? plain : stored.Text;
}

// A stored value that no login matches: it has not the form of a sealed one, so reading
// takes it as a password in clear, which nobody knows.
AnsiString UnknownPassword() {
    std::random_device random;
    std::uniform_int_distribution<int> letter('g', 'z');
    AnsiString value;
    for (int i = 0; i < 32; ++i)
        value += static_cast<char>(letter(random));
    return value;
}

// Never in clear, and never a value that lets in a login the operator did not set. A sealed
// value kept (the one loaded, while the field still holds what it gave) goes back byte for
// byte, whatever key this run has: one this run could not open would otherwise be sealed as
// its own hex text, and the password lost. A password typed in this run, or one the file held
// in clear, is sealed; when it cannot be (no key can be made, or the key is damaged), a value
// that no login matches is written.
void WritePassword(TIniFile& ini, TMemoryStream& stream, const AnsiString& password,
                   const AnsiString& keptSealed) {
    if (password.empty()) {
        ini.WriteString(Section, "AuthenticatePass", "");
        return;
    }
    if (!keptSealed.empty()) {
        ini.WriteString(Section, "AuthenticatePass", keptSealed);
        return;
    }
    AnsiString sealed;
    if (!ProtectData(password, sealed)) {
        ini.WriteString(Section, "AuthenticatePass", UnknownPassword());
        return;
    }
    stream.Clear();
    stream.Write(sealed.data(), static_cast<int>(sealed.size()));
    ini.WriteBinaryStream(Section, "AuthenticatePass", &stream);
    stream.Clear();
}

} // namespace

// Each value is applied at once, in the order of the keys: the server and the link start
// from what was read before them. A failure ends the loading where it stands.
void TFormOrbiton::LoadSettings() {
    try {
        TIniFile ini(SettingsFileName());
        TMemoryStream stream;
        const auto text = [&](const char* key, const AnsiString& def) {
            return ini.ReadString(Section, key, def);
        };
        const auto flag = [&](const char* key, bool def) { return ini.ReadBool(Section, key, def); };

        SetLeft(ini.ReadInteger(Section, "Left", (Screen->Width() - Width()) / 2));
        SetTop(ini.ReadInteger(Section, "Top", (Screen->Height() - Height()) / 2));
        ComboBoxPort->SetText(text("Port", "COM1"));
        ComboBoxSpeed->SetText(text("PortSpeed", "2400"));
        EditRemoteHost->SetText(text("RemoteHost", ""));
        EditRemotePort->SetText(text("RemotePort", "8000"));
        EditCustomPresetN->SetText(text("CustomPresetN", "16"));
        EditID->SetText(text("ID", "1"));
        EditSpeed->SetText(text("PTZSpeed", "30"));
        CheckBoxShowCmd->SetChecked(flag("ShowCmd", false));
        CheckBoxDoubleStopCmd->SetChecked(flag("DoubleStop", true));
        ComboBoxProtocol->SetItemIndex(ini.ReadInteger(Section, "Protocol", 0));

        const int driver = TabSheetPTZDriver->PageIndex();
        int page = ini.ReadInteger(Section, "PageControlTopPageIndex", driver);
        if (page < 0 || page >= PageControlTop->PageCount())
            page = driver;
        PageControlTop->SetActivePageIndex(page);
        PageControlTopChange(PageControlTop);
        PageControlBottom->SetActivePage(TabSheetMessages);

        EditLocalPort->SetText(text("ServerHTTPLocalPort", "80"));
        CheckBoxAuthenticate->SetChecked(flag("Authenticate", false));
        EditAuthUser->SetText(text("AuthenticateUser", ""));
        const TStoredPassword stored = ReadStoredPassword(ini, stream);
        SecureWipe(LoadedAuthPass);
        LoadedAuthPass = OpenPassword(stored);
        LoadedAuthPassSealed = stored.Sealed ? stored.Text : AnsiString();
        EditAuthPass->SetText(LoadedAuthPass);
        // Without the socket library the server cannot run.
        if (CheckBoxServer->Enabled()) {
            ComboBoxLocalAddress->SetText(text("ServerHTTPLocalAddress", "0.0.0.0"));
            CheckBoxServer->SetChecked(flag("ServerHTTP", false));
        }

        if (ini.ValueExists(Section, "CustomPresetCaption0")) {
            // The older layout: go-to-preset buttons only; the next save converts it.
            for (int i = 0; i < CustomCommandCount; ++i) {
                TCustomCommand& command = CustomCommands[i];
                command.Type = ctGotoPreset;
                command.Caption =
                    ini.ReadString(Section, "CustomPresetCaption" + IntToStr(i), DefaultCommandCaptions[i]);
                CustomCommandButtons[i]->SetCaption(command.Caption);
                command.PresetID = static_cast<std::uint8_t>(
                    ini.ReadInteger(Section, "CustomPresetNumber" + IntToStr(i), DefaultCommandPresetIDs[i]) &
                    0xFF);
            }
        } else {
            for (int i = 0; i < CustomCommandCount; ++i) {
                TCustomCommand& command = CustomCommands[i];
                const AnsiString n = IntToStr(i);
                command.Type = static_cast<TCustomCommandType>(
                    ini.ReadInteger(Section, "CustomCommandType" + n, ctGotoPreset) & 0xFF);
                command.Caption =
                    ini.ReadString(Section, "CustomCommandCaption" + n, DefaultCommandCaptions[i]);
                CustomCommandButtons[i]->SetCaption(command.Caption);
                command.PresetID = static_cast<std::uint8_t>(
                    ini.ReadInteger(Section, "CustomCommandPresetID" + n, DefaultCommandPresetIDs[i]) & 0xFF);
                const int size = std::min(ini.ReadBinaryStream(Section, "CustomCommandBytes" + n, &stream),
                                          CustomCommandMaxBytes);
                command.Size = static_cast<std::uint8_t>(std::max(size, 0));
                std::copy_n(stream.Memory(), command.Size, command.Bytes);
            }
        }

        const int serial = TabSheetPortSettingsSerial->PageIndex();
        int mode = ini.ReadInteger(Section, "SocketMode", serial);
        if (mode < 0 || mode >= PageControlPortSettings->PageCount())
            mode = serial;
        PageControlPortSettings->SetActivePageIndex(mode);
        PageControlPortSettingsChange(PageControlPortSettings);
        if (CheckBoxConnect->Enabled())
            CheckBoxConnect->SetChecked(flag("Connected", false));

        MacroFileName = text("MacroFile", ChangeFileExt(Application->ExeName(), ".macro"));
        CheckBoxMacroLoop->SetChecked(flag("MacroLoop", false));
    } catch (...) {
        // The window is shown however far the settings got.
    }
}

// Every key anew, whatever its condition on reading; the file is replaced only when whole.
void TFormOrbiton::SaveSettings() {
    try {
        TIniFile ini(SettingsFileName());
        // It holds the web login: no write of it may leave it readable by others.
        ini.SetOwnerOnly(true);
        TMemoryStream stream;
        const auto text = [&](const char* key, const AnsiString& value) {
            ini.WriteString(Section, key, value);
        };
        const auto flag = [&](const char* key, bool value) { ini.WriteBool(Section, key, value); };

        ini.EraseSection(Section);
        ini.WriteInteger(Section, "Left", Left());
        ini.WriteInteger(Section, "Top", Top());
        text("Port", ComboBoxPort->Text());
        text("PortSpeed", ComboBoxSpeed->Text());
        text("RemoteHost", EditRemoteHost->Text());
        text("RemotePort", EditRemotePort->Text());
        text("CustomPresetN", EditCustomPresetN->Text());
        text("ID", EditID->Text());
        text("PTZSpeed", EditSpeed->Text());
        flag("ShowCmd", CheckBoxShowCmd->Checked());
        flag("DoubleStop", CheckBoxDoubleStopCmd->Checked());
        ini.WriteInteger(Section, "Protocol", ComboBoxProtocol->ItemIndex());
        ini.WriteInteger(Section, "PageControlTopPageIndex", PageControlTop->ActivePageIndex());
        text("ServerHTTPLocalPort", EditLocalPort->Text());
        flag("Authenticate", CheckBoxAuthenticate->Checked());
        text("AuthenticateUser", EditAuthUser->Text());
        AnsiString password = EditAuthPass->Text();
        WritePassword(ini, stream, password,
                      SecureEquals(password, LoadedAuthPass) ? LoadedAuthPassSealed : AnsiString());
        SecureWipe(password);
        text("ServerHTTPLocalAddress", ComboBoxLocalAddress->Text());
        flag("ServerHTTP", CheckBoxServer->Checked());
        for (int i = 0; i < CustomCommandCount; ++i) {
            const TCustomCommand& command = CustomCommands[i];
            const AnsiString n = IntToStr(i);
            ini.WriteInteger(Section, "CustomCommandType" + n, command.Type);
            ini.WriteString(Section, "CustomCommandCaption" + n, command.Caption);
            ini.WriteInteger(Section, "CustomCommandPresetID" + n, command.PresetID);
            stream.Clear();
            stream.Write(command.Bytes, std::min<int>(command.Size, CustomCommandMaxBytes));
            ini.WriteBinaryStream(Section, "CustomCommandBytes" + n, &stream);
        }
        ini.WriteInteger(Section, "SocketMode", PageControlPortSettings->ActivePageIndex());
        flag("Connected", CheckBoxConnect->Checked());
        text("MacroFile", MacroFileName);
        flag("MacroLoop", CheckBoxMacroLoop->Checked());
        ini.UpdateFile();
    } catch (...) {
        // The old file stays whole.
    }
}
