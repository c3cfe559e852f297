// The class library's INI file and the memory stream that carries a byte-list value.
#pragma once

#include "Classes.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

// Bytes in memory with a position, as the class library's TMemoryStream.
class TMemoryStream : public TObject {
public:
    TMemoryStream() = default;

    // Empties the stream.
    void Clear();
    int Size() const { return static_cast<int>(data_.size()); }
    // A new size keeps the bytes up to it (new bytes are 0) and the position within it.
    void SetSize(int size);
    int Position() const { return position_; }
    void SetPosition(int position);
    const unsigned char* Memory() const { return data_.data(); }
    unsigned char* Memory() { return data_.data(); }
    // From the position on; the number of bytes read or written. Writing grows the stream.
    int Read(void* buffer, int count);
    int Write(const void* buffer, int count);

private:
    std::vector<unsigned char> data_;
    int position_ = 0;
};

// An INI file of sections of "key=value" lines, with the class library's rules: section and
// key names without regard to letter case (the first match counts), values cut to 2047
// characters on reading, integers in decimal or "0x" hexadecimal, byte lists as pairs of
// hexadecimal digits. The file is read when the object is made; the writes are kept in
// memory and UpdateFile writes the whole file anew (a temporary file beside it, flushed,
// then renamed over it, its mode kept unless SetOwnerOnly asks for 0600), so a failed or
// interrupted write leaves the old file whole. The destructor writes the changes left, unless
// an exception destroys it: then the old file stays as it was. A file that cannot be written raises
// EFCreateError. A missing file is empty; a line that is not valid UTF-8 is read as
// Windows-1250, the others as UTF-8; it is written in UTF-8.
class TIniFile : public TObject {
public:
    explicit TIniFile(const AnsiString& fileName);
    ~TIniFile() override;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    AnsiString FileName() const { return fileName_; }

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def);
    int ReadInteger(const AnsiString& section, const AnsiString& ident, int def);
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def);
    // The value's bytes into value (emptied first); the number of bytes, the number of whole
    // pairs of the value. Decoding stops at the first pair that is not two hexadecimal
    // digits; the bytes from there on are 0.
    int ReadBinaryStream(const AnsiString& section, const AnsiString& ident, TMemoryStream* value);
    bool ValueExists(const AnsiString& section, const AnsiString& ident);
    bool SectionExists(const AnsiString& section);
    void EraseSection(const AnsiString& section);

    // The value up to its first line break, the only part that could be read back.
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    // The stream's bytes from its start, two upper-case hexadecimal digits each.
    void WriteBinaryStream(const AnsiString& section, const AnsiString& ident, TMemoryStream* value);
    // Writes the file when something was changed since it was read or written.
    void UpdateFile();
    // For a file that holds secrets: UpdateFile writes it readable and writable by its owner
    // alone, whatever the old file's mode or the umask.
    void SetOwnerOnly(bool ownerOnly) { ownerOnly_ = ownerOnly; }

protected:
    // No file: the text is given by the derived class.
    TIniFile() = default;
    // The text's lines (already in UTF-8) as sections and keys; the file's text from them.
    void Parse(const TStrings& lines);
    AnsiString Render() const;

private:
    struct TSection;
    void Load();
    TSection* FindSection(const AnsiString& section) const;

    AnsiString fileName_;
    std::vector<std::unique_ptr<TSection>> sections_;
    bool modified_ = false;
    bool ownerOnly_ = false;
    // Why a file that is there could not be read (0 when it was read or is missing).
    int readError_ = 0;
    // Exceptions already in flight when it was made: more at its end means it is unwound.
    int uncaughtAtCreation_ = std::uncaught_exceptions();
};

// Tests: after this many more writes of values succeed, each one raises std::bad_alloc, as
// when memory runs out half-way through building the file (-1 lets every write succeed).
void SetIniWriteFailureForTesting(int writesBefore);

// INI text in memory in place of a file, read and rewritten by TIniFile's own parser and
// writer, so that its handling can be checked without a disk. Bytes gives what UpdateFile
// would write to a file; UpdateFile itself raises EFCreateError, as for a file without a name.
class TIniBytes : public TIniFile {
public:
    explicit TIniBytes(const AnsiString& bytes);
    AnsiString Bytes() const { return Render(); }
};
