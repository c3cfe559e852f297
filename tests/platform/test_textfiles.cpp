// Text files of the string lists: what SaveToFile writes, how a file written by the Windows
// version (Windows-1250) is told from UTF-8 and read, and the directory part of a path.
#include "Classes.h"
#include "FileSupport.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

TEST(SaveToFile, EndsEveryLineWithCrLfAndKeepsTheBytes) {
    TTempDir dir;
    const std::string path = dir.File("lines.macro");
    TStringList list;
    list.Add("12 FF 01");
    list.Add("");
    list.Add("\xB9\xEA zaż\t");       // bytes that are no UTF-8, and UTF-8, as they are
    list.Add(std::string("a\0b", 3)); // a zero byte does not end the line
    list.SaveToFile(path);
    const char expected[] = "12 FF 01\r\n\r\n\xB9\xEA zaż\t\r\na\0b\r\n";
    EXPECT_EQ(ReadBytes(path), std::string(expected, sizeof expected - 1));

    // The file is replaced, not written over: nothing of the longer old content is left.
    TStringList shorter;
    shorter.Add("x");
    shorter.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), "x\r\n");

    TStringList empty;
    empty.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(SaveToFile, AFileThatCannotBeMadeThrowsEFCreateError) {
    TTempDir dir;
    WriteBytes(dir.File("plain"), "keep");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.File("missing/a.macro"), ENOENT},
        {dir.File("plain/a.macro"), ENOTDIR}, // the parent is a regular file
        {dir.Path(), EISDIR},
    };
    TStringList list;
    list.Add("1 FF");
    for (const Case& c : cases) {
        try {
            list.SaveToFile(c.path);
            ADD_FAILURE() << c.path << ": no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message, "Cannot create file \"" + c.path + "\". " + SysErrorMessage(c.error));
        }
    }
    EXPECT_EQ(ReadBytes(dir.File("plain")), "keep");
}

TEST(Windows1250, BytesBecomeUtf8) {
    struct Case {
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"Orbiton 5.6 \x01\x7F", "Orbiton 5.6 \x01\x7F"},
        {"\xB9\xEA\xB3\xF3\x9C\xBF\x9F\xE6\xF1", "ąęłóśżźćń"},
        {"\xA5\xCA\xA3\xD3\x8C\xAF\x8F\xC6\xD1", "ĄĘŁÓŚŻŹĆŃ"},
        {"\x80", "€"},
        {"\x81\x83\x88\x90\x98", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\x84\x93\x94\x96\x97\xA0\xFF", "„“”–—\u00A0˙"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Windows1250ToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(LoadFromFile, ReadsUtf8AsItIsAndOtherFilesAsWindows1250) {
    TTempDir dir;
    const std::string path = dir.File("text.macro");
    struct Case {
        const char* what;
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"ASCII", "500 FF 01", "500 FF 01"},
        {"Polish letters in UTF-8", "zażółć gęślą jaźń ŻÓŁĆ", "zażółć gęślą jaźń ŻÓŁĆ"},
        {"4-byte sequences", "\xF0\x9F\x93\xB7 \xF4\x8F\xBF\xBF", "\xF0\x9F\x93\xB7 \xF4\x8F\xBF\xBF"},
        {"Windows-1250",
         "za\xBF\xF3\xB3\xE6 \xA3\xF3"
         "d\x9F",
         "zażółć Łódź"},
        {"a lone continuation byte", "\x80 10", "€ 10"},
        {"an overlong 2-byte form", "\xC0\xAF", "ŔŻ"},
        {"an overlong 3-byte form", "\xE0\x80\xAF", "ŕ€Ż"},
        {"an overlong 4-byte form", "\xF0\x82\x82\xAC", "đ‚‚¬"},
        {"a surrogate in UTF-8", "\xED\xA0\x80", "í\u00A0€"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "ô\uFFFD€€"},
        {"a sequence cut by the end of the file", "\xC5\xBC\xC3", "ĹĽĂ"},
        {"a 3-byte sequence cut by the end", "ok \xE2\x82", "ok â‚"},
        {"UTF-8 with one Windows-1250 byte: the whole line", "\xC3\xB3 \xB9", "Ăł ą"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes); // no line end: a cut sequence is the file's last bytes
        TStringList list;
        list.LoadFromFile(path, ftUtf8OrWindows1250);
        ASSERT_EQ(list.Count(), 1) << c.what;
        EXPECT_EQ(list[0], c.line) << c.what;

        // ftBytes takes the bytes as they are.
        list.LoadFromFile(path, ftBytes);
        ASSERT_EQ(list.Count(), 1) << c.what;
        EXPECT_EQ(list[0], c.bytes) << c.what;
    }
}

// A file edited by both versions: each line is read in its own encoding.
TEST(LoadFromFile, DecidesBetweenUtf8AndWindows1250LineByLine) {
    TTempDir dir;
    const std::string path = dir.File("text.macro");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a UTF-8 line and a Windows-1250 line",
         "10 01 zażółć\r\n20 02 za\xBF\xF3\xB3\xE6\r\n",
         {"10 01 zażółć", "20 02 zażółć"}},
        {"Windows-1250 first, then UTF-8", "\xB9\xEA\r\nąę", {"ąę", "ąę"}},
        {"every line end", "\xB9\nó\r\xB9\r\n\r\nó", {"ą", "ó", "ą", "", "ó"}},
        {"a UTF-8 sequence cut by a line end is no UTF-8", "\xC5\r\n\xBC", {"Ĺ", "Ľ"}},
        {"UTF-8 and a Windows-1250 byte on one line", "\xC3\xB3 \xB9\r\nó", {"Ăł ą", "ó"}},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        TStringList list;
        list.LoadFromFile(path, ftUtf8OrWindows1250);
        std::vector<std::string> lines;
        for (int i = 0; i < list.Count(); ++i)
            lines.push_back(list[i]);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    // The line ends themselves stay as they were.
    EXPECT_EQ(Utf8OrWindows1250ToUtf8("\xB9\r\n\r\xB9\nó\n\n"), "ą\r\n\rą\nó\n\n");
}

// Only a regular file is text: a FIFO without a writer or a device is refused at once,
// never waited on nor read without end, and the list keeps what it held.
TEST(LoadFromFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    TTempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.File("fifo"), EINVAL},
        {dir.File("zero"), EINVAL},
        {dir.Path(), EISDIR},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Add("kept");
        try {
            list.LoadFromFile(c.path, ftUtf8OrWindows1250);
            ADD_FAILURE() << c.path << ": no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, "Cannot open file \"" + c.path + "\". " + SysErrorMessage(c.error));
        }
        EXPECT_EQ(list.Text(), "kept\r\n");
    }
}

TEST(ExtractFilePath, KeepsTheTrailingSeparator) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"/a/b/c.macro", "/a/b/"}, {"c.macro", ""}, {"/c", "/"}, {"", ""}, {"dir/", "dir/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
}
