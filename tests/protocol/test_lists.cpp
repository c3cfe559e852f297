/*
 * Tests who deletes the items of a pointer list and of the queue that holds one, then the order of
 * the queue under several producer threads. TTracked counts its live instances; the fixture zeroes
 * the count before a test and expects zero after it, so a missed deletion fails even where the
 * test body does not look. The concurrency test uses command items instead and packs a sequence
 * number into them.
 */
#include "Commands.h"
#include "MyLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <thread>
#include <vector>

namespace {

// Counts live instances so that every deletion can be checked.
struct TTracked {
    // Atomic because QueueDuplicateRules constructs an item on a second thread.
    static inline std::atomic<int> alive{0};
    explicit TTracked(int v = 0) : value(v) { ++alive; }
    ~TTracked() { --alive; }
    int value;
};

class ListOwnership : public ::testing::Test {
protected:
    void SetUp() override { TTracked::alive = 0; }
    // Runs after the test body has returned, so lists and items local to the body are already
    // destroyed when the count is read.
    void TearDown() override { EXPECT_EQ(TTracked::alive, 0) << "an item leaked"; }
};

TEST_F(ListOwnership, OwningListDeletesWhatItDrops) {
    auto* list = new TMyList<TTracked>;
    EXPECT_TRUE(list->OwnsItems);
    auto* first = new TTracked(1);
    list->Add(first);
    list->Add(new TTracked(2));
    list->Add(new TTracked(3));
    list->Add(new TTracked(4));
    list->Add(nullptr);
    EXPECT_EQ(TTracked::alive, 4);

    // Index 3 is the item with value 4; the null entry moves down from index 4 to 3, which is the
    // index Remove returns next.
    list->Delete(3);
    EXPECT_EQ(TTracked::alive, 3);
    EXPECT_EQ(list->Remove(nullptr), 3) << "a null item is removed without deleting anything";
    EXPECT_EQ(TTracked::alive, 3);
    EXPECT_EQ(list->Extract(first), first) << "an extracted item is handed back, not deleted";
    EXPECT_EQ(TTracked::alive, 3);
    delete first;
    // With the first item extracted, index 0 is the item with value 2. Only the item with value 3
    // is left for the destructor.
    list->Remove(list->Items(0));
    EXPECT_EQ(TTracked::alive, 1);
    delete list;
}

TEST_F(ListOwnership, ClearAndDestructorDeleteEachItemOnce) {
    TMyList<TTracked> list;
    for (int i = 0; i < 10; ++i)
        list.Add(new TTracked(i));
    // Clear must leave the list usable, as the second round of adding shows.
    list.Clear();
    EXPECT_EQ(TTracked::alive, 0);
    for (int i = 0; i < 10; ++i)
        list.Add(new TTracked(i));
    // The destructor at the end of scope deletes the rest; TearDown checks.
}

TEST_F(ListOwnership, NonOwningListDeletesNothing) {
    TTracked items[3];
    {
        auto* list = new TMyList<TTracked>;
        // Ownership has to be off before anything is dropped: the items live on the stack, and
        // deleting them would be undefined behaviour.
        list->OwnsItems = false;
        for (TTracked& t : items)
            list->Add(&t);
        list->Delete(0);
        delete list;
    }
    EXPECT_EQ(TTracked::alive, 3);
}

TEST_F(ListOwnership, QueuePopsOldestFirstAndHandsOwnershipBack) {
    TMyThreadList<TTracked> queue;
    // Popping from an empty queue gives null instead of throwing.
    EXPECT_EQ(queue.PopFirst(), nullptr);
    EXPECT_EQ(queue.List->Count(), 0);
    EXPECT_TRUE(queue.List->OwnsItems);
    queue.Add(new TTracked(1));
    queue.Add(new TTracked(2));
    TTracked* item = queue.PopFirst();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 1);
    EXPECT_EQ(TTracked::alive, 2) << "the popped item stays alive";
    // Handing out an item must not leave the list in a non-owning state, or Clear and the
    // destructor would leak the rest.
    EXPECT_TRUE(queue.List->OwnsItems);
    delete item;
    queue.Add(new TTracked(3));
    queue.Clear();
    EXPECT_EQ(TTracked::alive, 0);
    queue.Add(new TTracked(4));
    // Destroyed with one item queued; TearDown checks it went too.
}

TEST_F(ListOwnership, QueueDuplicateRules) {
    TMyThreadList<TTracked> queue;
    EXPECT_EQ(queue.Duplicates, dupIgnore);
    auto* item = new TTracked;
    queue.Add(item);
    // A second entry for this pointer would make the owning list delete the item twice.
    queue.Add(item);
    EXPECT_EQ(queue.List->Count(), 1) << "dupIgnore: the same pointer is not queued twice";

    queue.Duplicates = dupError;
    try {
        queue.Add(item);
        FAIL() << "no EListError";
    } catch (const EListError& e) {
        // The message holds the address in upper-case hexadecimal, filled with zeros to at least
        // eight digits; PRIXPTR matches the width of uintptr_t.
        EXPECT_EQ(e.Message,
                  Format("List does not allow duplicates (0x%.8" PRIXPTR ")", reinterpret_cast<std::uintptr_t>(item)));
    }
    EXPECT_EQ(queue.List->Count(), 1);
    // The lock was released: another thread can take it at once.
    std::thread other([&] { queue.Add(new TTracked); });
    other.join();
    EXPECT_EQ(queue.List->Count(), 2);

    queue.Duplicates = dupAccept;
    TTracked* first = queue.PopFirst();
    queue.Add(first);
    queue.Add(first);
    EXPECT_EQ(queue.List->Count(), 3) << "dupAccept skips the search";
    // The queue now holds the other thread's item followed by two entries for first, so this
    // deletes the other thread's item.
    delete queue.PopFirst();
    // Take one of the two copies back so that the queue deletes the item only once.
    EXPECT_EQ(queue.PopFirst(), first);
}

TEST(QueueConcurrency, EveryItemArrivesOnceInProducerOrder) {
    constexpr int producers = 8;
    constexpr int perProducer = 5000;
    TMyThreadList<TPelcoCommandItem> queue;
    std::atomic<int> running{producers};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                // Address names the producer, Command and Value carry the sequence number.
                queue.Add(new TPelcoCommandItem{static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(p),
                                                static_cast<std::uint8_t>(i >> 8)});
            // Counted down only after the producer's last Add, so a reader that sees zero knows
            // that everything has been queued.
            --running;
        });

    std::vector<int> next(producers, 0);
    int received = 0;
    while (received < producers * perProducer) {
        TPelcoCommandItem* item = queue.PopFirst();
        if (!item) {
            // An item may arrive between the empty pop and this check, so one null result does not
            // prove a loss. Once running is zero and items are still due, a second pop has to
            // succeed, because this loop is the only consumer.
            if (running == 0 && received < producers * perProducer) {
                // Everything is queued; the next pop must find an item.
                item = queue.PopFirst();
                ASSERT_NE(item, nullptr) << "items lost";
            } else {
                std::this_thread::yield();
                continue;
            }
        }
        // Puts the two bytes together again: 4999 is 0x1387, sent as Command 0x87 and Value 0x13.
        const int sequence = item->Command | (item->Value << 8);
        // Guards the index into next, so a damaged item ends the test instead of reading outside
        // the vector.
        ASSERT_LT(item->Address, producers);
        // A lost, repeated or swapped item breaks the count of its producer. The order between
        // different producers is left open.
        EXPECT_EQ(sequence, next[item->Address]) << "out of order for producer " << int(item->Address);
        next[item->Address] = sequence + 1;
        delete item;
        ++received;
    }
    // The threads use queue and running by reference, so they must end before these locals go
    // away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(queue.PopFirst(), nullptr) << "nothing arrives twice";
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ(next[p], perProducer);
}

} // namespace
