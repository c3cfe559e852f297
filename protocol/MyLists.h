// Owning pointer lists: TMyList deletes what it drops, TMyThreadList is a locked queue.
#pragma once

#include "Classes.h"
#include "SyncObjs.h"

#include <cinttypes>
#include <cstdint>

template <typename T> class TMyList : public TList {
public:
    TMyList() = default;
    // TList's destructor no longer reaches this Notify, so the items go here.
    ~TMyList() override { Clear(); }

    T* Items(int index) const { return static_cast<T*>(TList::Items(index)); }
    T* operator[](int index) const { return Items(index); }

    bool OwnsItems = true;

protected:
    void Notify(void* item, TListNotification action) override {
        if (action == lnDeleted && OwnsItems && item != nullptr)
            delete static_cast<T*>(item);
    }
};

// The web command queue: producers add, the consumer takes the oldest item.
template <typename T> class TMyThreadList {
public:
    TMyThreadList() : List(new TMyList<T>) { InitializeCriticalSection(&Lock); }
    virtual ~TMyThreadList() {
        {
            TCriticalSectionLock hold(Lock);
            delete List;
            List = nullptr;
        }
        DeleteCriticalSection(&Lock);
    }
    TMyThreadList(const TMyThreadList&) = delete;
    TMyThreadList& operator=(const TMyThreadList&) = delete;

    // Takes ownership of item when it is added; an ignored duplicate stays the caller's.
    void Add(T* item) {
        TCriticalSectionLock hold(Lock);
        if (Duplicates == dupAccept || List->IndexOf(item) == -1)
            List->Add(item);
        else if (Duplicates == dupError)
            throw EListError(Format("List does not allow duplicates (0x%.8" PRIXPTR ")",
                                    reinterpret_cast<std::uintptr_t>(item)));
    }

    void Clear() {
        TCriticalSectionLock hold(Lock);
        List->Clear();
    }

    // The oldest item, now the caller's, or null when the queue is empty.
    T* PopFirst() {
        TCriticalSectionLock hold(Lock);
        if (List->Count() == 0)
            return nullptr;
        T* result = List->Items(0);
        const bool owns = List->OwnsItems;
        List->OwnsItems = false;
        try {
            List->Delete(0);
        } catch (...) {
            List->OwnsItems = owns;
            throw;
        }
        List->OwnsItems = owns;
        return result;
    }

    TMyList<T>* List;
    CRITICAL_SECTION Lock;
    TDuplicates Duplicates = dupIgnore;
};
