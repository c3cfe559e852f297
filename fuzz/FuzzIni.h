// The checks of the INI fuzz targets: the reads of any text as the settings read it, the
// rewrite of the settings section as the settings rewrite it, and what the text read again
// after the rewrite must give. The targets differ only in where the text lies.
#pragma once

#include "IniFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace IniFuzz {

inline const char* const Section = "Settings";

enum TKind { Text, Integer, Flag, Bytes, Password };

struct TKey {
    std::string Name;
    TKind Kind;
};

// How much of one input is read. The file target takes up to 4 sections and 8 keys of the
// input's own names and reads the keys of every user command; the target in memory runs many
// times more inputs and reads fewer of each per input (one command, chosen by the input), so
// that it stays fast and still reaches them all over its inputs.
struct TDepth {
    std::size_t Sections;
    std::size_t Keys;
    bool EveryCommand;
};
inline constexpr TDepth FileDepth{4, 8, true};
inline constexpr TDepth MemoryDepth{2, 4, false};

// The keys the settings read, by kind; the user-command keys of the commands first..last, in
// both layouts.
inline std::vector<TKey> SettingsKeys(int first, int last) {
    std::vector<TKey> keys = {{"Left", Integer},
                              {"Top", Integer},
                              {"Port", Text},
                              {"PortSpeed", Text},
                              {"RemoteHost", Text},
                              {"RemotePort", Text},
                              {"CustomPresetN", Text},
                              {"ID", Text},
                              {"PTZSpeed", Text},
                              {"ShowCmd", Flag},
                              {"DoubleStop", Flag},
                              {"Protocol", Integer},
                              {"PageControlTopPageIndex", Integer},
                              {"ServerHTTPLocalPort", Text},
                              {"Authenticate", Flag},
                              {"AuthenticateUser", Text},
                              {"AuthenticatePass", Password},
                              {"ServerHTTPLocalAddress", Text},
                              {"ServerHTTP", Flag},
                              {"SocketMode", Integer},
                              {"Connected", Flag},
                              {"MacroFile", Text},
                              {"MacroLoop", Flag}};
    for (int i = first; i <= last; ++i) {
        const std::string n = std::to_string(i);
        keys.insert(keys.end(), {{"CustomCommandType" + n, Integer},
                                 {"CustomCommandCaption" + n, Text},
                                 {"CustomCommandPresetID" + n, Integer},
                                 {"CustomCommandBytes" + n, Bytes},
                                 {"CustomPresetCaption" + n, Text},
                                 {"CustomPresetNumber" + n, Integer}});
    }
    return keys;
}

inline std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline bool IsSettings(const std::string& name) {
    if (name.size() != 8)
        return false;
    return std::equal(name.begin(), name.end(), "settings",
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// One read of each key as the settings read it, with what each kind promises on its own.
inline void ReadAsTheSettings(TIniFile& ini, const std::vector<TKey>& keys) {
    TMemoryStream stream;
    for (const TKey& key : keys) {
        switch (key.Kind) {
        case Text:
            if (CharacterCount(ini.ReadString(Section, key.Name, "")) > 2047)
                std::abort();
            break;
        case Integer:
            ini.ReadInteger(Section, key.Name, 0);
            break;
        case Flag:
            ini.ReadBool(Section, key.Name, true);
            break;
        case Password:
            ini.ReadString(Section, key.Name, "");
            [[fallthrough]];
        case Bytes:
            if (ini.ReadBinaryStream(Section, key.Name, &stream) != stream.Size() || stream.Position() != 0)
                std::abort();
            break;
        }
    }
    ini.ValueExists(Section, "CustomPresetCaption0");
}

// Every read of one key agrees with the others and with the defaults.
inline void CheckReads(TIniFile& ini, const std::string& section, const std::string& key) {
    const bool exists = ini.ValueExists(section, key);
    const AnsiString a = ini.ReadString(section, key, "\x01");
    const AnsiString b = ini.ReadString(section, key, "\x02");
    if (exists ? a != b : (a != "\x01" || b != "\x02"))
        std::abort();
    if (CharacterCount(a) > 2047)
        std::abort();

    const int low = ini.ReadInteger(section, key, -7);
    const int high = ini.ReadInteger(section, key, 7);
    if (low != high && (low != -7 || high != 7))
        std::abort();
    if (ini.ReadBool(section, key, false) != (ini.ReadInteger(section, key, 0) != 0) ||
        ini.ReadBool(section, key, true) != (ini.ReadInteger(section, key, 1) != 0))
        std::abort();

    TMemoryStream stream;
    stream.Write("old", 3);
    const int size = ini.ReadBinaryStream(section, key, &stream);
    const std::size_t pairs = exists ? CharacterCount(a) / 2 : 0;
    if (size != stream.Size() || static_cast<std::size_t>(size) != pairs || stream.Position() != 0)
        std::abort();
}

// Names the input's own lines suggest, a few of each.
inline void Candidates(const std::string& text, const TDepth& depth, std::vector<std::string>& sections,
                       std::vector<std::string>& keys) {
    std::size_t start = 0;
    while (start < text.size() && (sections.size() < depth.Sections || keys.size() < depth.Keys)) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        const std::size_t close = line.find(']');
        const std::size_t equals = line.find('=');
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            if (sections.size() < depth.Sections)
                sections.push_back(Trim(line.substr(1, close - 1)));
        } else if (equals != std::string::npos && keys.size() < depth.Keys) {
            keys.push_back(Trim(line.substr(0, equals)));
        }
        start = end + 1;
    }
}

struct TWritten {
    int Integer;
    bool Flag;
    std::string Bytes;
    AnsiString Text;
    AnsiString AnyText;
};

inline void CheckWritten(TIniFile& ini, const TWritten& w) {
    if (ini.ReadInteger(Section, "Left", w.Integer ^ 1) != w.Integer ||
        ini.ReadBool(Section, "ShowCmd", !w.Flag) != w.Flag ||
        ini.ReadString(Section, "MacroFile", "\x01") != w.Text ||
        ini.ReadString(Section, "RemoteHost", "\x01") != w.AnyText)
        std::abort();
    TMemoryStream stream;
    if (ini.ReadBinaryStream(Section, "CustomCommandBytes0", &stream) != static_cast<int>(w.Bytes.size()) ||
        std::string(reinterpret_cast<const char*>(stream.Memory()),
                    static_cast<std::size_t>(stream.Size())) != w.Bytes)
        std::abort();
}

// What the first reading found and the rewrite wrote.
struct TRoundTrip {
    const std::vector<TKey>* SettingsKeys = nullptr;
    std::vector<std::string> Sections;
    std::vector<std::string> Keys;
    std::vector<std::string> Before;
    TWritten Written{};
};

// The reads agree with each other and with their defaults; then the section is erased and
// values are written as the settings write them, and they read back from memory.
inline TRoundTrip ReadAndRewrite(TIniFile& ini, const std::string& input, const TDepth& depth) {
    static const std::vector<TKey> everyCommand = SettingsKeys(0, 16);
    static const std::vector<std::vector<TKey>> oneCommand = [] {
        std::vector<std::vector<TKey>> lists;
        for (int i = 0; i <= 16; ++i)
            lists.push_back(SettingsKeys(i, i));
        return lists;
    }();
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    const std::size_t size = input.size();
    TRoundTrip trip;
    trip.SettingsKeys = depth.EveryCommand ? &everyCommand : &oneCommand[size % oneCommand.size()];
    Candidates(input, depth, trip.Sections, trip.Keys);

    ReadAsTheSettings(ini, *trip.SettingsKeys);
    for (const std::string& key : trip.Keys)
        CheckReads(ini, Section, key);
    for (const std::string& section : trip.Sections)
        for (const std::string& key : trip.Keys)
            CheckReads(ini, section, key);
    for (const std::string& section : trip.Sections)
        for (const std::string& key : trip.Keys)
            trip.Before.push_back(ini.ReadString(section, key, "\x01"));

    ini.EraseSection(Section);
    if (ini.SectionExists(Section) || ini.ValueExists(Section, "CustomPresetCaption0"))
        std::abort();
    // Values as the settings write them: numbers, flags, bytes, a text read from the file
    // (as the macro file's name is) and any text of the input's characters, as a control
    // may hold it.
    TWritten& written = trip.Written;
    written.Integer = size >= 4 ? static_cast<int>(static_cast<unsigned>(data[0]) | data[1] << 8 |
                                                   data[2] << 16 | static_cast<unsigned>(data[3]) << 24)
                                : -1;
    written.Flag = size > 0 && (data[0] & 1) != 0;
    written.Bytes = input.substr(0, 40);
    written.Text = trip.Keys.empty() || trip.Sections.empty() ? AnsiString("orbiton.macro")
                                                              : AnsiString(trip.Before.front());
    if (written.Text == "\x01")
        written.Text.clear();
    ini.WriteInteger(Section, "Left", written.Integer);
    ini.WriteBool(Section, "ShowCmd", written.Flag);
    TMemoryStream stream;
    stream.Write(written.Bytes.data(), static_cast<int>(written.Bytes.size()));
    ini.WriteBinaryStream(Section, "CustomCommandBytes0", &stream);
    ini.WriteString(Section, "MacroFile", written.Text);
    ini.WriteString(Section, "RemoteHost",
                    Windows1250ToUtf8(input.substr(std::min<std::size_t>(size, 4), 60)));
    // What reads back from memory is what the rewritten text must hold.
    written.Text = ini.ReadString(Section, "MacroFile", "\x01");
    written.AnyText = ini.ReadString(Section, "RemoteHost", "\x01");
    CheckWritten(ini, written);
    return trip;
}

// The rewritten text read again: what was written reads back, and the other sections come
// through unchanged.
inline void CheckReadAgain(TIniFile& again, const TRoundTrip& trip) {
    CheckWritten(again, trip.Written);
    ReadAsTheSettings(again, *trip.SettingsKeys);
    std::size_t i = 0;
    for (const std::string& section : trip.Sections)
        for (const std::string& key : trip.Keys) {
            if (!IsSettings(section) && again.ReadString(section, key, "\x01") != trip.Before[i])
                std::abort();
            ++i;
        }
}

} // namespace IniFuzz
