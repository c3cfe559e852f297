// The class library's basic containers: the pointer list and the string lists.
#pragma once

#include "SysUtils.h"

#include <functional>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class EListError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened: "Cannot open file "<name>". <the system's text>".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written: "Cannot create file "<name>". <the system's text>".
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// How a text file's bytes become the program's text.
enum TFileText : unsigned char { ftBytes, ftUtf8OrWindows1250 };

// Windows-1250 text in UTF-8.
AnsiString Windows1250ToUtf8(const AnsiString& text);
// A text file's bytes in UTF-8, line by line: a line that is valid UTF-8 stays as it is, any
// other is read as Windows-1250 (written or edited by the Windows version). Line ends stay.
AnsiString Utf8OrWindows1250ToUtf8(const AnsiString& bytes);

enum TListNotification : unsigned char { lnAdded = 0, lnExtracted = 1, lnDeleted = 2 };
enum TDuplicates : unsigned char { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// An array of untyped pointers. Every non-null item that enters or leaves the list is
// reported to Notify, so that derived lists can own their items.
class TList : public TObject {
public:
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    // Clears the list; a derived class that overrides Notify must clear in its own
    // destructor, since Notify no longer dispatches to it here.
    ~TList() override;

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    int Remove(void* item);
    void* Extract(void* item);
    int IndexOf(const void* item) const;
    virtual void Clear();

    int Count() const { return static_cast<int>(items_.size()); }
    int Capacity() const { return capacity_; }
    void SetCapacity(int capacity);
    void* Items(int index) const;
    void* operator[](int index) const { return Items(index); }

protected:
    virtual void Grow();
    virtual void Notify(void* item, TListNotification action);
    [[noreturn]] virtual void Error(const char* message, long long data) const;

private:
    std::vector<void*> items_;
    int capacity_ = 0;
};

class TStringList;
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

// A list of text lines. The storage is left to the derived classes, so that controls
// (a memo's lines, a combo box's items) can present their contents as TStrings.
class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& text) = 0;
    virtual void Insert(int index, const AnsiString& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    AnsiString Strings(int index) const { return Get(index); }
    AnsiString operator[](int index) const { return Get(index); }
    int Add(const AnsiString& text);
    void AddStrings(const TStrings* strings);
    virtual void Assign(const TStrings* source);
    // Letter case does not count, as in the class library.
    virtual int IndexOf(const AnsiString& text) const;

    // name=value lines: names compared without regard to letter case, the first match wins.
    AnsiString Names(int index) const;
    AnsiString ValueFromIndex(int index) const;
    AnsiString Values(const AnsiString& name) const;
    int IndexOfName(const AnsiString& name) const;

    // Lines joined and ended by CR LF; set: a line ends at CR LF, CR or LF.
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    // The file's lines (ended by CR LF, LF or CR); EFOpenError when it cannot be opened or
    // read. ftBytes keeps the bytes as they are; ftUtf8OrWindows1250 decodes each line as
    // Utf8OrWindows1250ToUtf8 does.
    void LoadFromFile(const AnsiString& fileName, TFileText text = ftBytes);
    // Every line ended by CR LF, the last too; EFCreateError when the file cannot be made
    // or written.
    void SaveToFile(const AnsiString& fileName) const;

    char Delimiter = ',';
    char QuoteChar = '"';
    // Items end at the delimiter and at every character 1..32, which are dropped;
    // a quote character (unless zero) quotes an item.
    void SetDelimitedText(const AnsiString& text);

    void BeginUpdate();
    void EndUpdate();

protected:
    virtual void SetUpdateState(bool updating) { (void)updating; }
    int UpdateCount() const { return updateCount_; }

private:
    int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& text) override;
    void Insert(int index, const AnsiString& text) override;
    void Delete(int index) override;
    void Clear() override;

    void CustomSort(TStringListSortCompare compare);
    void Exchange(int index1, int index2);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    void Changing();
    void Changed();

private:
    void CheckIndex(int index, bool insert) const;
    void QuickSort(int left, int right, TStringListSortCompare compare);

    std::vector<AnsiString> items_;
};
