// The INI file as the profile functions read and write it, its safe replacement on disk,
// the memory stream of its byte lists, and the settings file's name.
#include "FileSupport.h"
#include "IniFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies the whole content whatever the stream's position, and leaves that position alone.
std::vector<unsigned char> Bytes(const TMemoryStream& stream) {
    return {stream.Memory(), stream.Memory() + stream.Size()};
}

// A settings file in a fresh folder.
class IniFileTest : public ::testing::Test {
protected:
    TTempDir dir;
    // Initialised from dir, so it must stay declared after it.
    const std::string path = dir.File("orbiton.ini");
};

} // namespace

// Only the last dot of the last path component starts an extension: "x.tar.gz" becomes
// "x.tar.ini". A name without one gets the extension appended.
TEST(ChangeFileExtTest, ReplacesOrAddsTheExtensionOfTheNameOnly) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/orbiton", "/a/b/orbiton.ini"},
        {"/a/b.c/orbiton", "/a/b.c/orbiton.ini"}, // a dot in a folder is no extension
        {"/a/b.c/orbiton.exe", "/a/b.c/orbiton.ini"},
        {"x.exe", "x.ini"},
        {"x.tar.gz", "x.tar.ini"},
        {"", ".ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeFileExt(c.name, ".ini"), c.expected) << c.name;
}

TEST(TMemoryStreamTest, ReadsAndWritesAtThePositionAndResizesKeepingTheBytes) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Write("abcd", 4), 4);
    EXPECT_EQ(stream.Position(), 4);
    stream.SetPosition(6); // writing past the end leaves zeros in the gap
    EXPECT_EQ(stream.Write("z", 1), 1);
    EXPECT_EQ(Bytes(stream), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 0, 0, 'z'}));

    stream.SetPosition(1);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    // The stream holds 7 bytes and the position is 3, so 4 come back although 8 were asked for. At
    // the end Read returns 0.
    EXPECT_EQ(stream.Read(buffer, 8), 4); // only what is left
    EXPECT_EQ(stream.Read(buffer, 8), 0);

    // Shrinking pulls the position back from 7 to the new end.
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
    // Growing again fills with zeros, so the "cd" cut off before must not reappear, and the
    // position stays at 2.
    stream.SetSize(4);
    EXPECT_EQ(Bytes(stream), (std::vector<unsigned char>{'a', 'b', 0, 0}));
    EXPECT_EQ(stream.Position(), 2);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST_F(IniFileTest, ReadsTextByTheProfileRules) {
    struct Case {
        const char* file;
        const char* section;
        const char* ident;
        const char* expected; // "<def>" when the default comes back
    };
    const Case cases[] = {
        {"[Settings]\r\nPort=COM3\r\n", "Settings", "Port", "COM3"},
        {"  [ Settings ]  \n  Port  =  COM 3 \t\n", "Settings", "Port", "COM 3"},
        {"[settings]\nPORT=x\n", "SETTINGS", "port", "x"},
        {"[S]\nk=1\nK=2\n[s]\nk=3\n", "S", "k", "1"}, // the first match counts
        {"[S]\nk=a=b\n", "S", "k", "a=b"},
        {"[S]\nk=\n", "S", "k", ""},
        {"[S]\nk=\"  a b \"\n", "S", "k", "  a b "},
        {"[S]\nk='x'\n", "S", "k", "x"},
        {"[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"[S]\nk=\"\n", "S", "k", "\""},
        {"[S]\n;k=1\n", "S", "k", "<def>"},
        {"[S]\nk\n", "S", "k", "<def>"},
        {"k=1\n[S]\n", "S", "k", "<def>"}, // before any section
        {"[S\nk=1\n", "S", "k", "<def>"},  // no section without its bracket
        {"[T]\nk=1\n[S]\n", "S", "k", "<def>"},
        {"\xEF\xBB\xBF[S]\r\nk=1", "S", "k", "1"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\nk=1", "S", "k", "1"}, // a mark added over a mark
        {"[S]\rk=1\r", "S", "k", "1"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.file);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(c.section, c.ident, "<def>"), c.expected) << c.file;
    }
}

TEST_F(IniFileTest, ReadsIntegersAndYesNo) {
    struct Case {
        const char* value; // nullptr: no key
        int integer;       // with the default 77
        bool yesIfDefaultNo;
    };
    // Hexadecimal covers all 32 bits, so 0xFFFFFFFF is -1, while decimal 2147483648 is one too
    // large and gives the default. A value must be a number as a whole: "1 2" gives the default,
    // but "12 " is 12 because the blank at the end is trimmed.
    const Case cases[] = {
        {"12", 12, true},          {"-5", -5, true},   {"0x1F", 31, true}, {"0X1f", 31, true},
        {"0xFFFFFFFF", -1, true},  {"0", 0, false},    {"2", 2, true},     {"", 77, false},
        {nullptr, 77, false},      {"abc", 77, false}, {"0x", 77, false},  {"0xZZ", 77, false},
        {"2147483648", 77, false}, {"12 ", 12, true},  {"1 2", 77, false}, {"yes", 77, false},
    };
    for (const Case& c : cases) {
        // A null value writes the section without the key, which is different from a key with an
        // empty value, though both give the default.
        WriteBytes(path, c.value ? std::string("[S]\nk=") + c.value + "\n" : std::string("[S]\n"));
        TIniFile ini(path);
        const char* shown = c.value ? c.value : "(absent)";
        EXPECT_EQ(ini.ReadInteger("S", "k", 77), c.integer) << shown;
        // Any number other than 0 counts as yes. Words do not: "yes" is no number, so the default
        // comes back.
        EXPECT_EQ(ini.ReadBool("S", "k", false), c.yesIfDefaultNo) << shown;
        // Where the default decides, it comes back; elsewhere the value does.
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.integer == 77 || c.integer != 0) << shown;
    }
}

TEST_F(IniFileTest, CutsAValueTo2047Characters) {
    const std::string ascii(3000, 'a');
    // The three "ż" take two bytes each in UTF-8. A cut after 2047 bytes would split the first
    // one; counting characters keeps it whole.
    const std::string polish = std::string(2046, 'a') + "żżż";
    // 2049 characters with the quotes. All 2047 inner ones come back, so the quotes are removed
    // before the limit is applied.
    const std::string quoted = "\"" + std::string(2047, 'q') + "\"";
    WriteBytes(path, "[S]\nascii=" + ascii + "\npolish=" + polish + "\nquoted=" + quoted + "\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "ascii", ""), std::string(2047, 'a'));
    EXPECT_EQ(ini.ReadString("S", "polish", ""), std::string(2046, 'a') + "ż"); // whole characters
    EXPECT_EQ(ini.ReadString("S", "quoted", ""), std::string(2047, 'q'));
}

// A file that the Windows version and this one both wrote: each line is read in its own
// encoding, and the rewrite keeps the UTF-8 lines as they were and turns the others into UTF-8.
TEST_F(IniFileTest, ReadsEachLineThatIsNotUtf8AsWindows1250) {
    const std::string original = "[S]\r\n"
                                 "k=Pr\xEA"
                                 "dko\xB9\xE6 \x9C\r\n"
                                 "caption=Kamera ąę\r\n"
                                 "[Inny program]\r\n"
                                 "ścieżka=/home/zażółć \xF0\x9F\x93\xB7\r\n"
                                 "stare=\xA3\xF3"
                                 "d\x9F\r\n";
    WriteBytes(path, original);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "Prędkoąć ś");
    EXPECT_EQ(ini.ReadString("S", "caption", ""), "Kamera ąę");
    EXPECT_EQ(ini.ReadString("Inny program", "ścieżka", ""), "/home/zażółć \xF0\x9F\x93\xB7");
    EXPECT_EQ(ini.ReadString("Inny program", "stare", ""), "Łódź");
    ini.WriteString("S", "n", "ż");
    ini.UpdateFile();
    const std::string rewritten = "[S]\r\n"
                                  "k=Prędkoąć ś\r\n"
                                  "caption=Kamera ąę\r\n"
                                  "n=ż\r\n"
                                  "[Inny program]\r\n"
                                  "ścieżka=/home/zażółć \xF0\x9F\x93\xB7\r\n"
                                  "stare=Łódź\r\n";
    EXPECT_EQ(ReadBytes(path), rewritten);

    // The same bytes in memory are read and rewritten the same way.
    TIniBytes bytes(original);
    EXPECT_EQ(bytes.ReadString("S", "caption", ""), "Kamera ąę");
    bytes.WriteString("S", "n", "ż");
    EXPECT_EQ(bytes.Bytes(), rewritten);
}

TEST_F(IniFileTest, ByteListsAsPairsOfHexadecimalDigits) {
    struct Case {
        std::string value;
        std::vector<unsigned char> bytes;
    };
    std::string pairs30, pairs260;
    std::vector<unsigned char> bytes30, bytes260;
    for (int i = 0; i < 260; ++i) {
        // The low four bits of i give the first digit in upper case, the next four the second in
        // lower case: i = 30 gives "E1" and i = 161 gives "1a". The values 0 to 255 thus cover
        // every byte once, in both letter cases.
        const char pair[] = {"0123456789ABCDEF"[i % 16], "0123456789abcdef"[i / 16 % 16], 0};
        const auto byte = static_cast<unsigned char>((i % 16) << 4 | (i / 16 % 16));
        (i < 30 ? pairs30 : pairs260) += pair;
        (i < 30 ? bytes30 : bytes260).push_back(byte);
    }
    // Until here pairs260 holds only pairs 30 to 259; putting the first 30 in front makes it 260
    // pairs, or 520 characters.
    pairs260 = pairs30 + pairs260;
    bytes260.insert(bytes260.begin(), bytes30.begin(), bytes30.end());
    const Case cases[] = {
        {"a0FF", {0xA0, 0xFF}},
        {"123", {0x12}},          // an odd last character is ignored
        {"12zz34", {0x12, 0, 0}}, // decoding stops at a bad pair, yet every pair counts
        {"1", {}},
        {"", {}},
        {pairs30, bytes30},
        {pairs260, bytes260},
    };
    for (const Case& c : cases) {
        WriteBytes(path, "[S]\nk=" + c.value + "\n");
        TIniFile ini(path);
        TMemoryStream stream;
        stream.Write("old bytes", 9); // emptied first
        // The result is the number of bytes put into the stream, and the position is back at the
        // start for the caller to read.
        EXPECT_EQ(ini.ReadBinaryStream("S", "k", &stream), static_cast<int>(c.bytes.size())) << c.value;
        EXPECT_EQ(Bytes(stream), c.bytes) << c.value;
        EXPECT_EQ(stream.Position(), 0);
        // A missing key also empties the stream, so bytes from the read before do not linger.
        EXPECT_EQ(ini.ReadBinaryStream("S", "absent", &stream), 0);
        EXPECT_EQ(stream.Size(), 0);
    }
}

TEST_F(IniFileTest, WritesKeepTheOrderOfTheFile) {
    struct Case {
        const char* before;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*writes)(TIniFile& ini);
        const char* after;
    };
    // Lines are rewritten with CR LF ends once anything changes. Erasing a section removes every
    // section of that name in any letter case, so [A] and the later [a] both go, while comments in
    // other sections stay.
    const Case cases[] = {
        {"",
         [](TIniFile& ini) {
             ini.WriteString("Settings", "Port", "COM1");
             ini.WriteInteger("Settings", "Left", -5);
             ini.WriteBool("Settings", "Yes", true);
             ini.WriteBool("Settings", "No", false);
             TMemoryStream bytes;
             // The length is passed explicitly because the bytes include a zero.
             bytes.Write("\x0A\xFF\x00", 3);
             bytes.SetPosition(1); // from the start whatever the position
             ini.WriteBinaryStream("Settings", "Bytes", &bytes);
             TMemoryStream none;
             ini.WriteBinaryStream("Settings", "None", &none);
         },
         "[Settings]\r\nPort=COM1\r\nLeft=-5\r\nYes=1\r\nNo=0\r\nBytes=0AFF00\r\nNone=\r\n"},
        // A new key at its section's end (before the blank line), a new section at the end;
        // an existing key keeps its place and spelling, everything else its text.
        {"; head\n[A]\n x = 1 ; not a comment\n\n[B] ; b\ny=2",
         [](TIniFile& ini) {
             ini.WriteString("A", "z", "3");
             // Finds [A] and its "x" despite the different case. The whole old value goes, "; not
             // a comment" included, since a semicolon after a value does not start a comment.
             ini.WriteString("a", "X", "4");
             ini.WriteString("C", "k", "v");
         },
         "; head\r\n[A]\r\nx=4\r\nz=3\r\n\r\n[B] ; b\r\ny=2\r\n[C]\r\nk=v\r\n"},
        {"; head\n[A]\nx=1\n[B]\n; keep\ny=2\n[a]\nw=0\n", [](TIniFile& ini) { ini.EraseSection("A"); },
         "; head\r\n[B]\r\n; keep\r\ny=2\r\n"},
        // Erased and written again, as the settings are saved: the section moves to the end.
        {"[Settings]\nOld=1\n[Other]\nk=v\n",
         [](TIniFile& ini) {
             ini.EraseSection("settings");
             ini.WriteString("Settings", "New", "2");
         },
         "[Other]\r\nk=v\r\n[Settings]\r\nNew=2\r\n"},
        // A value keeps its first line: the rest would come back as keys and sections.
        {"[Other]\nk=v\n",
         [](TIniFile& ini) {
             ini.WriteString("Settings", "MacroFile", "a.macro\n[Other]\nk=injected");
             // A CR alone ends the value as well, so only "h" is kept and "Next=0" does not become
             // a key that would hide the next write.
             ini.WriteString("Settings", "Host", "h\rNext=0\r\n");
             ini.WriteString("Settings", "Next", "1");
         },
         "[Other]\r\nk=v\r\n[Settings]\r\nMacroFile=a.macro\r\nHost=h\r\nNext=1\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.before);
        {
            TIniFile ini(path);
            c.writes(ini);
        } // written by the destructor
        EXPECT_EQ(ReadBytes(path), c.after) << c.before;
    }
}

TEST_F(IniFileTest, KnowsWhichKeysAndSectionsExistAndWritesOnlyWhenChanged) {
    const std::string text = "[S]\nempty=\n;comment=1\n[E]\n";
    WriteBytes(path, text);
    {
        TIniFile ini(path);
        EXPECT_TRUE(ini.ValueExists("s", "EMPTY"));
        EXPECT_FALSE(ini.ValueExists("S", ";comment"));
        EXPECT_FALSE(ini.ValueExists("S", "absent"));
        EXPECT_FALSE(ini.ValueExists("T", "empty"));
        EXPECT_TRUE(ini.SectionExists("S"));
        EXPECT_FALSE(ini.SectionExists("E")); // a section without keys does not count
        // Erasing a section that is not there does not count as a change, so the update below
        // writes nothing. A rewrite would show as CR LF line ends.
        ini.EraseSection("Absent");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(path), text); // nothing changed: LF line ends and all

    {
        // Reading from a missing file gives the defaults, and neither that nor the destructor
        // creates the file.
        TIniFile missing(dir.File("new.ini"));
        EXPECT_EQ(missing.ReadString("S", "k", "def"), "def");
    }
    EXPECT_FALSE(FileExists(dir.File("new.ini")));
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaisesEFCreateErrorAndStaysWhole) {
    WriteBytes(dir.File("plain"), "keep");
    std::filesystem::create_directory(dir.File("folder.ini"));
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.File("plain/orbiton.ini"), ENOTDIR}, // under a regular file
        {dir.File("missing/orbiton.ini"), ENOENT},
        {dir.File("folder.ini"), EISDIR}, // read as empty, but cannot be replaced
    };
    for (const Case& c : cases) {
        TIniFile ini(c.path);
        EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
        // Gives the object something to save; without a change UpdateFile would not write and so
        // could not fail.
        ini.WriteString("S", "k", "v");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << c.path << ": no exception";
        } catch (const EFCreateError& e) {
            // The message names the file that was asked for, not a temporary one, with the
            // system's text for the error.
            EXPECT_EQ(e.Message, "Cannot create file \"" + c.path + "\". " + SysErrorMessage(c.error));
        }
    } // the destructors swallow the same failure
    EXPECT_EQ(ReadBytes(dir.File("plain")), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.ini")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder.ini")));
    // The two entries are "plain" and "folder.ini", both made at the start.
    EXPECT_EQ(FilesIn(dir.Path()).size(), 2u); // no temporary file left
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotReplaced) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteBytes(path, "[S]\nk=secret\n");
    // Writing is allowed and reading is not, so the refusal has to come from the failed read.
    // Saving anyway would replace content the object never saw with the single new key.
    chmod(path.c_str(), 0200);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    // Makes the file readable again so that its content can be checked.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadBytes(path), "[S]\nk=secret\n");
}

TEST_F(IniFileTest, KeepsTheModeOfAnExistingFileAndGivesANewOneTheUmasks) {
    WriteBytes(path, "[S]\nk=1\n");
    chmod(path.c_str(), 0604);
    // This mask would turn 0604 into 0600, so the old mode survives only if it is set explicitly.
    // A new file gets 0666 without the masked bits, which is 0640.
    const mode_t old = umask(027);
    {
        TIniFile existing(path);
        existing.WriteString("S", "k", "2");
        existing.UpdateFile();
        TIniFile created(dir.File("new.ini"));
        created.WriteString("S", "k", "2");
        created.UpdateFile();
    }
    // The mask belongs to the whole process, so it is put back before later tests create files.
    umask(old);
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(ModeOf(dir.File("new.ini")), 0640u);
}

// A file that holds secrets ends 0600, new or replacing a wider one, whatever the umask.
TEST_F(IniFileTest, AnOwnerOnlyFileIsWrittenReadableByItsOwnerAlone) {
    WriteBytes(path, "[S]\nk=1\n");
    chmod(path.c_str(), 0644);
    const mode_t old = umask(0);
    for (const std::string& file : {path, dir.File("new.ini")}) {
        TIniFile ini(file);
        ini.WriteString("S", "k", "2");
        ini.SetOwnerOnly(true);
        ini.UpdateFile();
    }
    umask(old);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir.File("new.ini")), 0600u);
    std::vector<std::string> files = FilesIn(dir.Path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"new.ini", "orbiton.ini"})) << "no temporary file left";
}

// The destructor writes what is left, but not when an exception destroys it half-way
// through building the file: the old one stays byte for byte, with its mode.
TEST_F(IniFileTest, OnlyADestructionWithoutAnExceptionWritesTheChanges) {
    const std::string old = "[S]\r\nuser=op\r\npass=sealed\r\nid=9\r\n";
    for (const bool thrown : {true, false}) {
        SCOPED_TRACE(thrown ? "unwound" : "destroyed normally");
        WriteBytes(path, old);
        chmod(path.c_str(), 0640);
        try {
            TIniFile ini(path);
            ini.SetOwnerOnly(true);
            ini.EraseSection("S");
            ini.WriteString("S", "user", "op");
            ini.WriteInteger("S", "id", 10);
            if (thrown)
                throw std::runtime_error("cut short");
        } catch (const std::runtime_error&) {
        }
        if (thrown) {
            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(ModeOf(path), 0640u);
        } else {
            EXPECT_EQ(ReadBytes(path), "[S]\r\nuser=op\r\nid=10\r\n");
            EXPECT_EQ(ModeOf(path), 0600u);
        }
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"orbiton.ini"});
    }
}

TEST_F(IniFileTest, AFailedOrKilledWriteLeavesTheOldFileWhole) {
    const std::string old = "[S]\r\nk=old\r\n";
    WriteBytes(path, old);
    const std::string large(1 << 20, 'x');
    // The child runs out of room after 64 KiB of the new file; it then either fails the
    // write or is killed (SIGKILL) at that very point.
    for (const bool killed : {false, true}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 1 << 16 is 65536 bytes, while the new value alone is 1 MiB, so the write is sure to
            // hit the limit.
            const rlimit limit{1 << 16, 1 << 16};
            setrlimit(RLIMIT_FSIZE, &limit);
            // By default SIGXFSZ ends the process. Ignoring it makes the write fail with EFBIG
            // instead, and the handler turns it into a SIGKILL, after which no destructor or
            // cleanup code can run.
            if (killed)
                signal(SIGXFSZ, [](int) { raise(SIGKILL); });
            else
                signal(SIGXFSZ, SIG_IGN);
            TIniFile ini(path);
            ini.WriteString("S", "k", large);
            try {
                ini.UpdateFile();
            } catch (const EFCreateError& e) {
                // The exit code tells the parent what happened: 10 is the expected error, 11 an
                // error with another text, 12 no error at all. _exit also skips the child's
                // destructors, which would otherwise act on the shared folder.
                _exit(e.Message.find(SysErrorMessage(EFBIG)) != std::string::npos ? 10 : 11);
            }
            _exit(12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << status;
            // This depends on the failing round coming first; the file left behind by the killed
            // round would show up here.
            EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"orbiton.ini"}); // cleaned up
        }
        EXPECT_EQ(ReadBytes(path), old);
    }
    // The stray temporary file of the killed writer is in nobody's way.
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "k", ""), "old");
        ini.WriteString("S", "k", "new");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
}
