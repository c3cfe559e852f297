/*
 * Exercises the list classes from Classes.h: the pointer list's notifications, growth and index
 * checks, then the string list's splitting, name lookup, sorting, change events and file loading.
 * TRecordingList logs what the pointer list reports, and the tests compare that log with an
 * expected sequence, so the order of calls inside a test matters. The string list tests mostly
 * feed in one text and compare the resulting items, either one by one or gathered in a vector. The
 * loading tests write real files into a temporary folder and use WriteFile and Lines to set up and
 * compare them.
 */
#include "Classes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records every notification the list makes.
class TRecordingList : public TList {
public:
    // Clear has to run here, while the Notify override is still in force and log still exists.
    // Once the base destructor runs, a virtual call no longer reaches this class.
    ~TRecordingList() override { Clear(); }
    std::vector<std::pair<void*, TListNotification>> log;

protected:
    void Notify(void* item, TListNotification action) override { log.emplace_back(item, action); }
};

// Only the addresses matter, as three distinct non-null items; the values are not read.
int a, b, c;

TEST(TListTest, ReportsEveryNonNullItemThatEntersOrLeaves) {
    std::vector<std::pair<void*, TListNotification>> expected;
    {
        TRecordingList list;
        list.Add(&a);
        list.Add(nullptr);
        list.Add(&b);
        list.Add(&c);
        EXPECT_EQ(list.Count(), 4);
        EXPECT_EQ(list.IndexOf(&b), 2);
        // Extract hands the item back and reports lnExtracted instead of lnDeleted. The list is
        // now &a, null, &c.
        EXPECT_EQ(list.Extract(&b), &b);
        // The null sits at index 1, and Remove returns the index at which it found the item.
        // Neither adding nor removing a null leaves a log entry.
        EXPECT_EQ(list.Remove(nullptr), 1);
        EXPECT_EQ(list.Remove(&b), -1);
        list.Delete(0);
        expected = {{&a, lnAdded}, {&b, lnAdded}, {&c, lnAdded}, {&b, lnExtracted}, {&a, lnDeleted}};
        EXPECT_EQ(list.log, expected);
        // Only &c is left at this point. Adding &a gives &c, &a, and the second log.clear() drops
        // that lnAdded, so only what Clear reports is compared.
        list.log.clear();
        list.Add(&a);
        list.log.clear();
        // Clear goes from the end.
        list.Clear();
        expected = {{&a, lnDeleted}, {&c, lnDeleted}};
        EXPECT_EQ(list.log, expected);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 0);
    }
}

TEST(TListTest, CapacityGrowsInTheClassLibrarySteps) {
    TList list;
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) {
        list.Add(nullptr);
        if (seen.empty() || seen.back() != list.Capacity())
            seen.push_back(list.Capacity());
    }
    // The steps are 4 up to 12, then 16 up to 76, then a quarter of the capacity rounded down: 76
    // + 19 = 95 and 95 + 23 = 118.
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(TListTest, BadIndexRaisesListError) {
    TList list;
    list.Add(&a);
    // With one item, index 1 equals Count and is already out of range.
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    try {
        list.Delete(5);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
}

TEST(TStringListTest, DelimitedTextSplitsAtDelimiterAndBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Blanks separate items too, but blanks around a delimiter add no empty ones: "  a & b  "
    // gives two items. Two delimiters in a row, or one at either end, do give an empty item.
    const Case cases[] = {
        {"cmd=1&id=2&speed=32", {"cmd=1", "id=2", "speed=32"}},
        {"a=1&&b=2&", {"a=1", "", "b=2", ""}},
        {"&a", {"", "a"}},
        {"", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a & b  ", {"a", "b"}},
        {"x=\"q\"&y", {"x=\"q\"", "y"}},
        {"%41+b=%20", {"%41+b=%20"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Delimiter = '&';
        // With a zero quote character, quotes are ordinary text and stay in the item.
        list.QuoteChar = '\0';
        list.SetDelimitedText(c.text);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list[i]);
        EXPECT_EQ(got, c.items) << c.text;
    }
}

TEST(TStringListTest, QuotedItemsWhenAQuoteCharIsSet) {
    TStringList list;
    // Relies on the default delimiter and quote character. Inside quotes a blank does not split,
    // and a doubled quote stands for one.
    list.SetDelimitedText("\"a b\",\"say \"\"hi\"\"\",c");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "a b");
    EXPECT_EQ(list[1], "say \"hi\"");
    EXPECT_EQ(list[2], "c");
}

TEST(TStringListTest, ValuesByNameIgnoreCaseAndTakeTheFirst) {
    TStringList list;
    // Five lines, indexes 0 to 4. "id" has no equals sign and so no name, while "=5" has an empty
    // name, which is why IndexOfName("") finds 3 and skips 2.
    list.SetText("CMD=1\r\ncmd=2\r\nid\r\n=5\r\nspeed=\r\n");
    EXPECT_EQ(list.Values("cmd"), "1");
    EXPECT_EQ(list.IndexOfName("Cmd"), 0);
    EXPECT_EQ(list.Values("id"), "");
    EXPECT_EQ(list.IndexOfName("id"), -1);
    EXPECT_EQ(list.IndexOfName(""), 3);
    // Values returns an empty string both for a missing name and for an empty value; only
    // IndexOfName tells them apart.
    EXPECT_EQ(list.Values("speed"), "");
    EXPECT_EQ(list.IndexOfName("speed"), 4);
    EXPECT_EQ(list.Names(0), "CMD");
    EXPECT_EQ(list.Names(2), "");
}

TEST(TStringListTest, TextLinesEndAtCrLfCrOrLf) {
    TStringList list;
    list.SetText("a\r\nb\rc\nd\n\ne");
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i)
        got.push_back(list[i]);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    // Text ends each line with CR LF, the last one too, whatever ended it in the input.
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    // A line end at the very end of the text does not start another, empty line.
    list.SetText("only\r\n");
    EXPECT_EQ(list.Count(), 1);
}

int CompareLength(TStringList* list, int i, int j) {
    // The sizes are cast before subtracting because unsigned values would wrap: 1 - 3 must come
    // out as -2 to put the shorter string first.
    return static_cast<int>(list->Get(i).size()) - static_cast<int>(list->Get(j).size());
}

TEST(TStringListTest, CustomSortAndChangeEvents) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    list.Add("ccc");
    list.Add("a");
    list.Add("bb");
    EXPECT_EQ(changes, 3);
    // The whole sort counts as one change, however many items it moves.
    list.CustomSort(CompareLength);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.Text(), "a\r\nbb\r\nccc\r\n");

    TStringList other;
    other.Add("x");
    list.Assign(&other);
    EXPECT_EQ(changes, 5) << "Assign reports once";
    EXPECT_EQ(list.Text(), "x\r\n");
    list.AddStrings(&other);
    EXPECT_EQ(list.Count(), 2);
    // The list now holds "x" twice. IndexOf ignores case and returns the first match.
    EXPECT_EQ(list.IndexOf("X"), 0);
    EXPECT_THROW(list.Delete(2), EListError);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i));
    return lines;
}

TEST(TStringListTest, LoadFromFileSplitsAtEveryLineEndAndKeepsTheBytes) {
    // Puts the CR at offset 65535 and the LF at 65536, so the pair is split by a 64 KiB boundary
    // and must still count as one line end.
    const std::string longLine(65535, 'x');
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<std::string> Lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed, last line unended", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines", "\r\n\n\r", {"", "", ""}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty file", "", {}},
        // ISO-8859-2 "ą", "ć", "ę": no recoding.
        {"8-bit bytes", "\xB1\xE6\r\n\xEA", {"\xB1\xE6", "\xEA"}},
        // The CR LF straddles the read buffer's end.
        {"long line", longLine + "\r\ny", {longLine, "y"}},
    };
    TTempDir dir;
    const std::string path = dir.File("lines.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(path, c.Bytes);
        TStringList list;
        // Loading must replace this item, not append to it; the empty file case shows that even no
        // lines clear the list.
        list.Add("left over");
        list.LoadFromFile(path);
        EXPECT_EQ(Lines(list), c.Lines);
    }
}

TEST(TStringListTest, LoadFromFileThatCannotBeReadThrowsWithTheSystemsText) {
    TTempDir dir;
    const std::string unreadable = dir.File("unreadable");
    WriteFile(unreadable, "secret\n");
    chmod(unreadable.c_str(), 0);
    struct Case {
        std::string Name;
        int Error;
    } cases[] = {
        {dir.File("missing.txt"), ENOENT},
        {dir.Path(), EISDIR},
        {unreadable, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The superuser reads the file all the same.
        if (c.Error == EACCES && geteuid() == 0)
            continue;
        TStringList list;
        list.Add("kept");
        try {
            list.LoadFromFile(c.Name);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& error) {
            // The message carries the path and the system's text for the errno value, so each
            // failure must keep its own error code.
            EXPECT_EQ(error.Message, "Cannot open file \"" + c.Name + "\". " + std::strerror(c.Error));
        }
        EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"}) << "a failed load changes nothing";
    }
}

} // namespace
