#include "IniFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- TMemoryStream ----------------------------------------------------------

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::SetSize(int size) {
    size = std::max(size, 0);
    data_.resize(static_cast<std::size_t>(size));
    position_ = std::min(position_, size);
}

void TMemoryStream::SetPosition(int position) {
    position_ = std::max(position, 0);
}

int TMemoryStream::Read(void* buffer, int count) {
    if (buffer == nullptr || count <= 0 || position_ >= Size())
        return 0;
    const int n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int TMemoryStream::Write(const void* buffer, int count) {
    if (buffer == nullptr || count <= 0)
        return 0;
    count = std::min(count, INT_MAX - position_);
    const int end = position_ + count;
    // A position beyond the end leaves zeros in the gap.
    if (end > Size())
        data_.resize(static_cast<std::size_t>(end));
    std::memmove(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

// ---- TIniFile ---------------------------------------------------------------

namespace {

// The profile functions' rules: blanks are spaces and tabs, names compare in ASCII case.
AnsiString Trim(const AnsiString& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == AnsiString::npos)
        return AnsiString();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Every byte as itself but A..Z, which become a..z: a look-up, since every read compares its
// names with those of every section and of every line of one.
constexpr std::array<unsigned char, 256> AsciiLower = [] {
    std::array<unsigned char, 256> lower{};
    for (int c = 0; c < 256; ++c)
        lower[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}();

bool SameName(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower[static_cast<unsigned char>(x)] == AsciiLower[static_cast<unsigned char>(y)];
           });
}

// The first count characters of UTF-8 text (a character begins at every byte that is no
// continuation byte).
void CutToCharacters(AnsiString& text, std::size_t count) {
    if (text.size() <= count)
        return;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == count) {
            text.resize(i);
            return;
        }
    }
}

std::size_t CharacterCount(const AnsiString& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What a new file gets: the mode open(2) would give it under this process's umask.
mode_t NewFileMode() {
    mode_t umaskValue = 077;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                umaskValue = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~umaskValue;
}

bool WriteAll(int fd, const AnsiString& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

struct TIniFile::TSection {
    struct TLine {
        AnsiString Text;
        // Key lines only: the name, and where its value begins in Text.
        bool IsKey = false;
        AnsiString Key;
        std::size_t ValueStart = 0;

        AnsiString Value() const { return Trim(Text.substr(ValueStart)); }
    };

    AnsiString Name;
    // The lines before the first section have no header and no name that matches.
    bool HasHeader = true;
    AnsiString Header;
    std::vector<TLine> Lines;

    TLine* FindKey(const AnsiString& ident) {
        for (TLine& line : Lines)
            if (line.IsKey && SameName(line.Key, ident))
                return &line;
        return nullptr;
    }

    void Add(const AnsiString& text) {
        TLine line;
        line.Text = text;
        const AnsiString trimmed = Trim(text);
        const auto equals = text.find('=');
        if (!trimmed.empty() && trimmed[0] != ';' && equals != AnsiString::npos) {
            line.IsKey = true;
            line.Key = Trim(text.substr(0, equals));
            line.ValueStart = equals + 1;
        }
        Lines.push_back(std::move(line));
    }
};

TIniFile::TIniFile(const AnsiString& fileName) : fileName_(fileName) {
    Load();
}

TIniFile::~TIniFile() {
    // Without a name there is nothing to write (TIniBytes, or a name that could not be
    // written anyway).
    if (fileName_.empty())
        return;
    // Destroyed by an exception: what it holds may be half built, and the old file stays.
    if (std::uncaught_exceptions() > uncaughtAtCreation_)
        return;
    // A destructor must not throw; callers that need to know call UpdateFile first.
    try {
        UpdateFile();
    } catch (...) {
    }
}

void TIniFile::Load() {
    TStringList lines;
    try {
        lines.LoadFromFile(fileName_, ftUtf8OrWindows1250);
    } catch (const EFOpenError&) {
        // Read as empty, as the profile functions do; but a file that is there and cannot
        // be read must not be replaced by what little this object knows.
        struct stat info {};
        if (stat(fileName_.c_str(), &info) != 0) {
            readError_ = errno == ENOENT ? 0 : errno;
        } else if (S_ISDIR(info.st_mode)) {
            readError_ = EISDIR;
        } else if (!S_ISREG(info.st_mode)) {
            readError_ = EINVAL;
        } else {
            const int fd = open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            readError_ = fd < 0 ? errno : EIO;
            if (fd >= 0)
                close(fd);
        }
        return;
    }
    Parse(lines);
}

void TIniFile::Parse(const TStrings& lines) {
    auto current = std::make_unique<TSection>();
    current->HasHeader = false;
    for (int i = 0; i < lines.Count(); ++i) {
        AnsiString text = lines[i];
        // Every byte order mark goes: one left would hide the first section at this reading
        // and, not being written, uncover it at the next.
        while (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        const AnsiString trimmed = Trim(text);
        const auto close = trimmed.find(']');
        if (!trimmed.empty() && trimmed[0] == '[' && close != AnsiString::npos) {
            if (current->HasHeader || !current->Lines.empty())
                sections_.push_back(std::move(current));
            current = std::make_unique<TSection>();
            current->Name = Trim(trimmed.substr(1, close - 1));
            current->Header = text;
            continue;
        }
        current->Add(text);
    }
    if (current->HasHeader || !current->Lines.empty())
        sections_.push_back(std::move(current));
}

AnsiString TIniFile::Render() const {
    AnsiString text;
    for (const auto& s : sections_) {
        if (s->HasHeader)
            text += s->Header + "\r\n";
        for (const auto& line : s->Lines)
            text += line.Text + "\r\n";
    }
    return text;
}

TIniFile::TSection* TIniFile::FindSection(const AnsiString& section) const {
    for (const auto& s : sections_)
        if (s->HasHeader && SameName(s->Name, section))
            return s.get();
    return nullptr;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
    TSection* s = FindSection(section);
    TSection::TLine* line = s != nullptr ? s->FindKey(ident) : nullptr;
    AnsiString value = line != nullptr ? line->Value() : def;
    if (line != nullptr && value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
        value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    // The profile functions fill a buffer of 2048 characters, its last one the terminator.
    CutToCharacters(value, 2047);
    return value;
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) {
    AnsiString text = ReadString(section, ident, AnsiString());
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, 1, '$');
    return StrToIntDef(text, def);
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

int TIniFile::ReadBinaryStream(const AnsiString& section, const AnsiString& ident, TMemoryStream* value) {
    if (value == nullptr)
        return 0;
    value->Clear();
    const AnsiString text = ReadString(section, ident, AnsiString());
    // Every whole pair counts, even those after a pair that cannot be decoded.
    const int size = static_cast<int>(CharacterCount(text) / 2);
    value->SetSize(size);
    unsigned char* bytes = value->Memory();
    for (int i = 0; i < size; ++i) {
        const int high = HexDigit(text[2 * static_cast<std::size_t>(i)]);
        const int low = HexDigit(text[2 * static_cast<std::size_t>(i) + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    value->SetPosition(0);
    return size;
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
    TSection* s = FindSection(section);
    return s != nullptr && s->FindKey(ident) != nullptr;
}

bool TIniFile::SectionExists(const AnsiString& section) {
    // As the class library has it: a section exists when it holds a key.
    TSection* s = FindSection(section);
    return s != nullptr && std::any_of(s->Lines.begin(), s->Lines.end(),
                                       [](const TSection::TLine& line) { return line.IsKey; });
}

void TIniFile::EraseSection(const AnsiString& section) {
    // Every section of the name goes, so that no later duplicate takes its place.
    const auto end =
        std::remove_if(sections_.begin(), sections_.end(), [&](const std::unique_ptr<TSection>& s) {
            return s->HasHeader && SameName(s->Name, section);
        });
    if (end != sections_.end()) {
        sections_.erase(end, sections_.end());
        modified_ = true;
    }
}

namespace {
std::atomic<int> writesBeforeFailure{-1};
} // namespace

void SetIniWriteFailureForTesting(int writesBefore) {
    writesBeforeFailure = writesBefore;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& text) {
    if (const int left = writesBeforeFailure; left == 0)
        throw std::bad_alloc();
    else if (left > 0)
        writesBeforeFailure = left - 1;
    // A line break would end the value on reading and turn the rest into lines, keys or
    // sections of their own: the value is kept up to it.
    const AnsiString value = text.substr(0, text.find_first_of("\r\n"));
    TSection* s = FindSection(section);
    if (s == nullptr) {
        auto added = std::make_unique<TSection>();
        added->Name = section;
        added->Header = "[" + section + "]";
        s = added.get();
        sections_.push_back(std::move(added));
    }
    if (TSection::TLine* line = s->FindKey(ident)) {
        line->Text = line->Key + "=" + value;
        line->ValueStart = line->Key.size() + 1;
    } else {
        // After the section's last line that is not blank, so that a blank line before the
        // next section stays there.
        auto at = s->Lines.end();
        while (at != s->Lines.begin() && Trim(std::prev(at)->Text).empty())
            --at;
        TSection::TLine added;
        added.Text = ident + "=" + value;
        added.IsKey = true;
        added.Key = Trim(ident);
        added.ValueStart = ident.size() + 1;
        s->Lines.insert(at, std::move(added));
    }
    modified_ = true;
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteBinaryStream(const AnsiString& section, const AnsiString& ident, TMemoryStream* value) {
    static const char digits[] = "0123456789ABCDEF";
    AnsiString text;
    if (value != nullptr) {
        text.reserve(static_cast<std::size_t>(value->Size()) * 2);
        const unsigned char* bytes = value->Memory();
        for (int i = 0; i < value->Size(); ++i) {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 0x0F];
        }
    }
    WriteString(section, ident, text);
}

void TIniFile::UpdateFile() {
    if (!modified_)
        return;
    const auto fail = [&](int code) {
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", fileName_.c_str(), SysErrorMessage(code).c_str()));
    };
    if (fileName_.empty())
        fail(ENOENT);
    if (readError_ != 0)
        fail(readError_);

    // A symbolic link stays a link: its target is replaced.
    AnsiString target = fileName_;
    struct stat info {};
    if (lstat(fileName_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = realpath(fileName_.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    mode_t mode = NewFileMode();
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            fail(EISDIR);
        mode = info.st_mode & 07777;
    }
    if (ownerOnly_)
        mode = S_IRUSR | S_IWUSR;

    const AnsiString text = Render();

    // Written in full beside the old file, then put in its place in one step. mkstemp makes
    // it 0600 and it has its final mode before it takes the name.
    AnsiString temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        fail(errno);
    int error = 0;
    if (fchmod(fd, mode) != 0 || !WriteAll(fd, text) || fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        fail(error);
    }
    // The new name itself reaches the disk with its folder.
    const AnsiString folder = ExtractFilePath(target);
    const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    modified_ = false;
}

// ---- TIniBytes --------------------------------------------------------------

TIniBytes::TIniBytes(const AnsiString& bytes) {
    // Split and decoded as LoadFromFile does the file's bytes.
    TStringList lines;
    lines.SetText(Utf8OrWindows1250ToUtf8(bytes));
    Parse(lines);
}
