#include "Classes.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- TList ----------------------------------------------------------------

TList::~TList() {
    TList::Clear();
}

void TList::Error(const char* message, long long data) const {
    throw EListError(Format(message, data));
}

// Small lists grow by 4, middle ones by 16, large ones by a quarter: from 0 the capacity goes 4,
// 8, 12, 28, 44, 60, 76, 95.
void TList::Grow() {
    const int delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
    SetCapacity(capacity_ + delta);
}

void TList::SetCapacity(int capacity) {
    if (capacity < Count())
        Error("List capacity out of bounds (%lld)", capacity);
    // reserve does not shrink the vector, so a smaller capacity changes only the number that
    // Capacity reports and that Add and Insert compare with the count.
    items_.reserve(static_cast<std::size_t>(capacity));
    capacity_ = capacity;
}

int TList::Add(void* item) {
    const int index = Count();
    if (index == capacity_)
        Grow();
    items_.push_back(item);
    // The item is already stored when it is reported, so an override of Notify can find it in the
    // list. Null items are stored without a report.
    if (item)
        Notify(item, lnAdded);
    return index;
}

void TList::Insert(int index, void* item) {
    if (index < 0 || index > Count())
        Error("List index out of bounds (%lld)", index);
    if (Count() == capacity_)
        Grow();
    items_.insert(items_.begin() + index, item);
    if (item)
        Notify(item, lnAdded);
}

void TList::Delete(int index) {
    if (index < 0 || index >= Count())
        Error("List index out of bounds (%lld)", index);
    void* item = items_[static_cast<std::size_t>(index)];
    // Removed first and reported afterwards: if an override of Notify frees the item, the list no
    // longer holds the pointer.
    items_.erase(items_.begin() + index);
    if (item)
        Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

// Removes the first match like Remove, but reports lnExtracted, so a list that frees its items on
// lnDeleted can leave this one to the caller. A null result means not found, or that a stored null
// was taken out.
void* TList::Extract(void* item) {
    const int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    void* result = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    if (result)
        Notify(result, lnExtracted);
    return result;
}

int TList::IndexOf(const void* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item)
            return static_cast<int>(i);
    return -1;
}

void TList::Clear() {
    // From the end, one Delete per item, so every item is reported once.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
    items_.shrink_to_fit();
    capacity_ = 0;
}

void* TList::Items(int index) const {
    if (index < 0 || index >= Count())
        Error("List index out of bounds (%lld)", index);
    return items_[static_cast<std::size_t>(index)];
}

void TList::Notify(void*, TListNotification) {}

// ---- TStrings -------------------------------------------------------------

int TStrings::Add(const AnsiString& text) {
    const int index = Count();
    Insert(index, text);
    return index;
}

void TStrings::AddStrings(const TStrings* strings) {
    BeginUpdate();
    for (int i = 0; i < strings->Count(); ++i)
        Add(strings->Get(i));
    EndUpdate();
}

void TStrings::Assign(const TStrings* source) {
    // Without this test Clear would empty the source before it is copied.
    if (source == this)
        return;
    BeginUpdate();
    Clear();
    AddStrings(source);
    EndUpdate();
}

// strcasecmp stops at a zero byte, so two texts that differ only behind one count as equal.
int TStrings::IndexOf(const AnsiString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (strcasecmp(Get(i).c_str(), text.c_str()) == 0)
            return i;
    return -1;
}

AnsiString TStrings::Names(int index) const {
    const AnsiString line = Get(index);
    const auto p = line.find('=');
    return p == AnsiString::npos ? AnsiString() : line.substr(0, p);
}

AnsiString TStrings::ValueFromIndex(int index) const {
    const AnsiString line = Get(index);
    const auto p = line.find('=');
    return p == AnsiString::npos ? AnsiString() : line.substr(p + 1);
}

int TStrings::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const AnsiString line = Get(i);
        const auto p = line.find('=');
        // The lengths must agree, since strncasecmp looks at the first p characters only: the name
        // "portal" would otherwise match the line "port=1".
        if (p != AnsiString::npos && p == name.size() && strncasecmp(line.data(), name.data(), p) == 0)
            return i;
    }
    return -1;
}

// A missing name and a name with an empty value both give the empty text; IndexOfName tells them
// apart. The first equals sign ends the name, so "a=b=c" gives "b=c" for "a".
AnsiString TStrings::Values(const AnsiString& name) const {
    const int index = IndexOfName(name);
    return index < 0 ? AnsiString() : ValueFromIndex(index);
}

AnsiString TStrings::Text() const {
    AnsiString result;
    for (int i = 0; i < Count(); ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

// A terminator ends a line and does not start another: "a\r\n" gives one line, "a\r\n\r\nb" gives
// "a", an empty line and "b", and an empty text gives no lines.
void TStrings::SetText(const AnsiString& text) {
    BeginUpdate();
    Clear();
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        Add(text.substr(start, end - start));
        if (end < n && text[end] == '\r') {
            ++end;
            if (end < n && text[end] == '\n')
                ++end;
        } else if (end < n) {
            ++end;
        }
        start = end;
    }
    EndUpdate();
}

namespace {

// Windows-1250 from 0x80 on; the five unassigned bytes become U+FFFD.
const unsigned short Windows1250[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        int more = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Three bytes are enough for the codes in the table above, which all lie below 0x10000. 0x20AC
// becomes E2 82 AC.
void AppendUtf8(AnsiString& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendWindows1250(AnsiString& out, std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? b : Windows1250[b - 0x80]);
    }
}

} // namespace

AnsiString Windows1250ToUtf8(const AnsiString& text) {
    AnsiString out;
    out.reserve(text.size());
    AppendWindows1250(out, text);
    return out;
}

AnsiString Utf8OrWindows1250ToUtf8(const AnsiString& bytes) {
    // Decided per line, so that one line in Windows-1250 does not turn the UTF-8 of the
    // others into mojibake. CR and LF are the same bytes in both, and no part of a UTF-8
    // sequence: text that is UTF-8 as a whole is UTF-8 in every line.
    if (IsUtf8(bytes))
        return bytes;
    AnsiString out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == AnsiString::npos)
            end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        if (IsUtf8(line))
            out += line;
        else
            AppendWindows1250(out, line);
        const std::size_t next = bytes.find_first_not_of("\r\n", end);
        const std::size_t stop = next == AnsiString::npos ? bytes.size() : next;
        out.append(bytes, end, stop - end);
        start = stop;
    }
    return out;
}

void TStrings::LoadFromFile(const AnsiString& fileName, TFileText text) {
    const auto fail = [&](int code) {
        throw EFOpenError(
            Format("Cannot open file \"%s\". %s", fileName.c_str(), SysErrorMessage(code).c_str()));
    };
    // Opened without waiting and taken only when it is a regular file: a FIFO would block
    // the open or the read, and a device may never end.
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(fd, "rb"), std::fclose);
    if (!file) {
        const int code = errno;
        close(fd);
        fail(code);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0)
        fail(errno);
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    if (!S_ISREG(info.st_mode))
        fail(EINVAL);
    AnsiString bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    if (std::ferror(file.get()))
        fail(errno != 0 ? errno : EIO);
    if (text == ftUtf8OrWindows1250)
        bytes = Utf8OrWindows1250ToUtf8(bytes);
    SetText(bytes);
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    const auto fail = [&](int code) {
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", fileName.c_str(), SysErrorMessage(code).c_str()));
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "wb"), std::fclose);
    if (!file)
        fail(errno);
    // Every line ends with CR LF, the last one too.
    for (int i = 0; i < Count(); ++i) {
        const AnsiString line = Get(i) + "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
            fail(errno != 0 ? errno : EIO);
    }
    // fwrite may only have filled the buffer; a full disk can show up as late as this flush or the
    // close below.
    if (std::fflush(file.get()) != 0)
        fail(errno != 0 ? errno : EIO);
    // Released so that the result of fclose can be checked without the unique_ptr closing the file
    // a second time.
    FILE* raw = file.release();
    if (std::fclose(raw) != 0)
        fail(errno != 0 ? errno : EIO);
}

// With a comma as delimiter, "a,,b c" gives "a", an empty item, "b" and "c", since a blank
// separates items too. A quoted item keeps its blanks and delimiters, and one without a closing
// quote runs to the end of the text.
void TStrings::SetDelimitedText(const AnsiString& text) {
    // The text is read like a C string: a zero byte ends it.
    const char* p = text.c_str();
    auto isBlank = [](char c) { return c >= 1 && c <= ' '; };
    BeginUpdate();
    Clear();
    while (isBlank(*p))
        ++p;
    while (*p != '\0') {
        AnsiString item;
        if (QuoteChar != '\0' && *p == QuoteChar) {
            // Quoted item; a doubled quote stands for one.
            ++p;
            while (*p != '\0') {
                if (*p == QuoteChar) {
                    if (p[1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += *p++;
            }
        } else {
            const char* start = p;
            // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, inside the item;
            // as negative chars they would end it.
            while (static_cast<unsigned char>(*p) > ' ' && *p != Delimiter)
                ++p;
            item.assign(start, p);
        }
        Add(item);
        while (isBlank(*p))
            ++p;
        if (*p == Delimiter) {
            // A delimiter that ends the text stands before one more, empty item: "a," gives "a"
            // and an empty item. The loop above would stop at the zero byte without adding it.
            if (p[1] == '\0')
                Add(AnsiString());
            do
                ++p;
            while (isBlank(*p));
        }
    }
    EndUpdate();
}

// The state is reported while the counter is still 0, because Changing in TStringList stays silent
// at any other value. Nested calls only count.
void TStrings::BeginUpdate() {
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

// Counts down first, so that Changed sees 0 and fires at the outermost call.
void TStrings::EndUpdate() {
    if (--updateCount_ == 0)
        SetUpdateState(false);
}

// ---- TStringList ----------------------------------------------------------

void TStringList::CheckIndex(int index, bool insert) const {
    // An insertion may name the position just behind the last item; other accesses may not.
    if (index < 0 || index > Count() || (!insert && index == Count()))
        throw EListError(Format("List index out of bounds (%d)", index));
}

AnsiString TStringList::Get(int index) const {
    CheckIndex(index, false);
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& text) {
    CheckIndex(index, false);
    // The index is checked before this, so a bad one throws without an OnChanging that no OnChange
    // would follow.
    Changing();
    items_[static_cast<std::size_t>(index)] = text;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& text) {
    CheckIndex(index, true);
    Changing();
    items_.insert(items_.begin() + index, text);
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index, false);
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty())
        return;
    Changing();
    items_.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1, false);
    CheckIndex(index2, false);
    Changing();
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
    Changed();
}

// Sorts the range left to right, both included. The smaller side is handled by recursion and the
// larger side by the outer loop, in the sense of order, not of length. compare must return 0 for
// an item against itself, as the pivot is what stops both scans in the first pass.
void TStringList::QuickSort(int left, int right, TStringListSortCompare compare) {
    // The class library's quicksort: equal items keep no defined order.
    int i;
    do {
        i = left;
        int j = right;
        int pivot = (left + right) / 2;
        do {
            while (compare(this, i, pivot) < 0)
                ++i;
            while (compare(this, j, pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
                // The pivot is held as an index because compare takes indexes, so it must follow
                // its item through a swap. With "b", "a" the pivot starts at 0 and moves to 1
                // along with "b".
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            QuickSort(left, j, compare);
        left = i;
    } while (i < right);
}

void TStringList::CustomSort(TStringListSortCompare compare) {
    // An empty list would otherwise give QuickSort the range 0 to -1 and have compare called for
    // an item that does not exist.
    if (Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

// Silent inside an update bracket, where EndUpdate reports once for all changes. The handler is
// tested first because calling an empty std::function throws.
void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}
