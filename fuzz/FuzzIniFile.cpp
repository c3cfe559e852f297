// The INI file over any file content, read as the settings read it, then rewritten as the
// settings rewrite it: the section erased, values written, the file updated in a folder of
// its own and read again. The reads agree with each other and with their defaults, what was
// written reads back the same from memory and from the new file, the other sections come
// through unchanged, and no temporary file is left beside it.
#include "IniFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Plays one input through TIniFile in a fixed order, and any broken promise aborts, which the
// fuzzer takes as a crash. The entry point writes the input to the shared folder's file, takes
// section and key names from its lines, and checks the reads against each other. The values of
// those names are kept before the Settings section is erased, since they are what the other
// sections are compared with after the rewrite. TWritten then carries the expected values through
// two identical checks, one on the object that wrote them and one on a new object that reads the
// updated file.
const char* const Section = "Settings";

struct TFolder {
    TFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbiton-fuzz-ini.XXXXXX").string();
        // mkdtemp puts the real name over the six X's in place, so pattern has to be writable and
        // names the folder only after the call.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Path = pattern;
        File = (Path / "orbiton.ini").string();
    }
    ~TFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    std::filesystem::path Path;
    std::string File;
};

// Password is a kind of its own because that key is read both as text and as bytes.
enum TKind { Text, Integer, Flag, Bytes, Password };

struct TKey {
    std::string Name;
    TKind Kind;
};

// The keys the settings read, by kind; the user-command keys for every command, in both
// layouts.
std::vector<TKey> SettingsKeys() {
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
    // Suffixes 0 to 16 with six keys each add 102 keys to the 23 above.
    for (int i = 0; i < 17; ++i) {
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

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "ł" is C5 82 and counts as
// one. The limits below are in characters, so size() would be too high for such text.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsSettings(const std::string& name) {
    // The length is compared first because std::equal runs for as long as name does and would read
    // past the end of a longer name's counterpart.
    if (name.size() != 8)
        return false;
    return std::equal(name.begin(), name.end(), "settings",
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// One read of each key as the settings read it, with what each kind promises on its own.
void ReadAsTheSettings(TIniFile& ini, const std::vector<TKey>& keys) {
    // One stream serves all keys, so each read has to replace what the key before left in it.
    TMemoryStream stream;
    for (const TKey& key : keys) {
        switch (key.Kind) {
        case Text:
            if (CharacterCount(ini.ReadString(Section, key.Name, "")) > 2047)
                std::abort();
            break;
        case Integer:
            // The number itself is not judged here; CheckReads does that for the names taken from
            // the input.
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
void CheckReads(TIniFile& ini, const std::string& section, const std::string& key) {
    const bool exists = ini.ValueExists(section, key);
    // Two different defaults tell a stored value from a missing one: a stored value comes back the
    // same twice, a missing key gives back \x01 and then \x02.
    const AnsiString a = ini.ReadString(section, key, "\x01");
    const AnsiString b = ini.ReadString(section, key, "\x02");
    if (exists ? a != b : (a != "\x01" || b != "\x02"))
        std::abort();
    if (CharacterCount(a) > 2047)
        std::abort();

    // Either both reads give the same number or each gives its own default. A mix such as -7 and
    // 12 aborts.
    const int low = ini.ReadInteger(section, key, -7);
    const int high = ini.ReadInteger(section, key, 7);
    if (low != high && (low != -7 || high != 7))
        std::abort();
    // A flag is a number that is not zero, with false and true standing for the defaults 0 and 1.
    if (ini.ReadBool(section, key, false) != (ini.ReadInteger(section, key, 0) != 0) ||
        ini.ReadBool(section, key, true) != (ini.ReadInteger(section, key, 1) != 0))
        std::abort();

    TMemoryStream stream;
    // Old content shows whether the read replaces it: for a missing key the size must be 0, not 3.
    stream.Write("old", 3);
    const int size = ini.ReadBinaryStream(section, key, &stream);
    // Two characters make one byte and an odd last one is dropped, so 5 characters give 2 bytes,
    // whatever the characters are.
    const std::size_t pairs = exists ? CharacterCount(a) / 2 : 0;
    if (size != stream.Size() || static_cast<std::size_t>(size) != pairs || stream.Position() != 0)
        std::abort();
}

// Names the input's own lines suggest, a few of each.
void Candidates(const std::string& text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
    std::size_t start = 0;
    // Goes on until both lists are full, so a file with many keys is still searched for sections.
    // Duplicates are kept.
    while (start < text.size() && (sections.size() < 4 || keys.size() < 8)) {
        // A \r\n pair yields an empty line in between, which matches neither branch.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        const std::size_t close = line.find(']');
        const std::size_t equals = line.find('=');
        // "[a]=b" counts as a section, while "[a=b" has no closing bracket and gives the key "[a".
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            if (sections.size() < 4)
                sections.push_back(Trim(line.substr(1, close - 1)));
        } else if (equals != std::string::npos && keys.size() < 8) {
            keys.push_back(Trim(line.substr(0, equals)));
        }
        start = end + 1;
    }
}

std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

struct TWritten {
    // The first four input bytes, lowest first: 01 02 00 00 gives 513. A shorter input gives -1.
    int Integer;
    bool Flag;
    std::string Bytes;
    AnsiString Text;
    AnsiString AnyText;
};

void CheckWritten(TIniFile& ini, const TWritten& w) {
    // The defaults for the number and the flag are made to differ from the expected values, so a
    // key that was lost cannot pass.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once per process and reused by each later input, which overwrites the file.
    static TFolder folder;
    static const std::vector<TKey> settingsKeys = SettingsKeys();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        // Binary mode keeps the line ends as they came, and the end of the block closes the stream
        // before TIniFile opens the file.
        std::ofstream out(folder.File, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out)
            std::abort();
    }

    std::vector<std::string> sections;
    std::vector<std::string> keys;
    Candidates(input, sections, keys);

    TWritten written{};
    std::vector<std::string> before;
    {
        TIniFile ini(folder.File);
        ReadAsTheSettings(ini, settingsKeys);
        for (const std::string& key : keys)
            CheckReads(ini, Section, key);
        for (const std::string& section : sections)
            for (const std::string& key : keys)
                CheckReads(ini, section, key);
        // A flat list, sections outside and keys inside: with 8 keys, key 3 of section 2 (from 0)
        // is entry 19. The last loop relies on this order.
        for (const std::string& section : sections)
            for (const std::string& key : keys)
                before.push_back(ini.ReadString(section, key, "\x01"));

        ini.EraseSection(Section);
        if (ini.SectionExists(Section) || ini.ValueExists(Section, "CustomPresetCaption0"))
            std::abort();
        // Values as the settings write them: numbers, flags, bytes, a text read from the file
        // (as the macro file's name is) and any text of the input's characters, as a control
        // may hold it.
        written.Integer = size >= 4 ? static_cast<int>(static_cast<unsigned>(data[0]) | data[1] << 8 |
                                                       data[2] << 16 | static_cast<unsigned>(data[3]) << 24)
                                    : -1;
        written.Flag = size > 0 && (data[0] & 1) != 0;
        written.Bytes = input.substr(0, 40);
        // before has a first entry exactly when both lists have one.
        written.Text =
            keys.empty() || sections.empty() ? AnsiString("orbiton.macro") : AnsiString(before.front());
        // \x01 here means that the key was missing, so an empty text is written instead.
        if (written.Text == "\x01")
            written.Text.clear();
        ini.WriteInteger(Section, "Left", written.Integer);
        ini.WriteBool(Section, "ShowCmd", written.Flag);
        TMemoryStream stream;
        stream.Write(written.Bytes.data(), static_cast<int>(written.Bytes.size()));
        ini.WriteBinaryStream(Section, "CustomCommandBytes0", &stream);
        ini.WriteString(Section, "MacroFile", written.Text);
        // The start is capped at size because substr throws when it lies past the end.
        ini.WriteString(Section, "RemoteHost",
                        Windows1250ToUtf8(input.substr(std::min<std::size_t>(size, 4), 60)));
        // What reads back from memory is what the new file must hold.
        written.Text = ini.ReadString(Section, "MacroFile", "\x01");
        written.AnyText = ini.ReadString(Section, "RemoteHost", "\x01");
        CheckWritten(ini, written);
        ini.UpdateFile();
        // One entry is the INI file alone; a leftover temporary file would make it two.
        if (FilesIn(folder.Path) != 1)
            std::abort();
    }

    // A new object, so its values come from the file and not from the memory of the one that wrote
    // them.
    TIniFile again(folder.File);
    CheckWritten(again, written);
    ReadAsTheSettings(again, settingsKeys);
    std::size_t i = 0;
    for (const std::string& section : sections)
        for (const std::string& key : keys) {
            // Settings was erased and rewritten, so its old values no longer hold, in whatever
            // letter case the input spelled the name.
            if (!IsSettings(section) && again.ReadString(section, key, "\x01") != before[i])
                std::abort();
            // Counts skipped sections too, or the later entries of before would be matched with
            // the wrong keys.
            ++i;
        }
    return 0;
}
