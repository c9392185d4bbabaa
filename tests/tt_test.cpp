#include <gtest/gtest.h>

#include <cstring>

#include "search/search.h"
#include "tests/table_support.h"

namespace {

// Keys that share a bucket: the low 19 bits are the same, the check words differ.
constexpr uint64_t Key = 0x123456789ABCDEF0;
constexpr uint64_t OtherKey = Key ^ (uint64_t(1) << 20);
constexpr uint64_t ThirdKey = Key ^ (uint64_t(1) << 40);

constexpr Move OldMove = encodeMove(E2, E4, Quiet);
constexpr Move NewMove = encodeMove(G1, F3, Quiet);

uint32_t word(const HashSlot& slot, int index) {
    uint32_t words[4];
    std::memcpy(words, &slot, sizeof words);
    return words[index];
}

class HashTableTest : public testing::Test {
protected:
    void SetUp() override {
        saved = pos;
        savedAge = searchAge;
        clearHashTable();
        pos.sideToMove = White;
        pos.hashKey = Key;
    }
    void TearDown() override {
        clearHashTable();
        pos = saved;
        searchAge = savedAge;
    }

    // Writes an entry for the given key straight into its slot.
    static void place(uint64_t key, int slot, int depth, Bound bound, uint16_t age, Move move) {
        const uint64_t current = pos.hashKey;
        pos.hashKey = key;
        HashSlot& s = hashBucket()[slot];
        pos.hashKey = current;
        placeEntry(s, key, depth, bound, age, 0, move);
    }

    Position saved;
    uint16_t savedAge;
};

}  // namespace

TEST_F(HashTableTest, SlotLayoutAndScoreEncoding) {
    HashSlot& cleared = hashBucket()[0];
    EXPECT_EQ(cleared.depth, 0u);
    EXPECT_EQ(cleared.bound, Exact);
    EXPECT_EQ(slotScore(cleared), -8190);

    struct Case {
        int depth;
        Bound bound;
        uint16_t age;
        int16_t score;
        uint32_t word2;
    };
    const Case cases[] = {
        {0, Exact, 1, -8190, 0x00000200},
        {127, UpperBound, 1, 8190, 16380u << 18 | 0x100 | 0x200 | 127},
        {5, LowerBound, 511, 0, 8190u << 18 | 511u << 9 | 0x80 | 5},
        // Only the age's low 9 bits are kept, and they leave the score alone.
        {3, Exact, 600, -1, 8189u << 18 | 88u << 9 | 3},
    };
    for (const Case& c : cases) {
        clearHashTable();
        searchAge = c.age;
        storeHash(SearchStore, c.depth, c.score, c.bound, NewMove);
        HashSlot* slot = probeHash();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(word(*slot, 0), uint32_t(Key >> 16 & 0xffff) << 16 | NewMove);
        EXPECT_EQ(word(*slot, 1), uint32_t(Key >> 32));
        EXPECT_EQ(word(*slot, 2), c.word2) << c.depth;
        EXPECT_EQ(slotScore(*slot), c.score);
    }
}

TEST_F(HashTableTest, ProbeFindsSlotZeroThenSlotOneInTheSideToMovesTable) {
    EXPECT_EQ(hashBucket(), HashTable[White][Key & 0x7ffff]);
    pos.sideToMove = Black;
    EXPECT_EQ(hashBucket(), HashTable[Black][Key & 0x7ffff]);
    pos.sideToMove = White;

    EXPECT_EQ(probeHash(), nullptr);
    place(OtherKey, 0, 4, Exact, 1, OldMove);
    place(Key, 1, 2, Exact, 1, NewMove);
    EXPECT_EQ(probeHash(), &hashBucket()[1]);
    place(Key, 0, 3, Exact, 1, OldMove);
    EXPECT_EQ(probeHash(), &hashBucket()[0]);

    // Keys differing only in the check words, or in the table, find nothing.
    pos.hashKey = ThirdKey;
    EXPECT_EQ(probeHash(), nullptr);
    pos.hashKey = Key ^ (uint64_t(1) << 30);
    EXPECT_EQ(probeHash(), nullptr);
    pos.hashKey = Key;
    pos.sideToMove = Black;
    EXPECT_EQ(probeHash(), nullptr);
}

TEST_F(HashTableTest, ReplacementRules) {
    enum Outcome { Kept, InPlace, Pushed, IntoSlotOne };
    struct Case {
        const char* name;
        bool sameKey;  // slot 0 holds the stored position
        int oldDepth;
        Bound oldBound;
        uint16_t oldAge;
        int slotOneDepth;  // slot 1 holds another position, exact, at age 1
        uint16_t age;
        StoreRule rule;
        int depth;
        Bound bound;
        Outcome expected;
    };
    const Case cases[] = {
        {"search: fail high never over equal depth", true, 5, LowerBound, 1, 0, 1, SearchStore, 5, LowerBound, Kept},
        {"search: exact over bound of equal depth", true, 5, LowerBound, 1, 0, 1, SearchStore, 5, Exact, InPlace},
        {"search: exact over exact of equal depth", true, 5, Exact, 1, 0, 1, SearchStore, 5, Exact, Kept},
        {"search: bound over bound of equal depth", true, 5, UpperBound, 1, 0, 1, SearchStore, 5, UpperBound, Kept},
        {"search: deeper fail high", true, 5, Exact, 1, 0, 1, SearchStore, 6, LowerBound, InPlace},
        {"search: shallower exact", true, 6, UpperBound, 1, 0, 1, SearchStore, 5, Exact, Kept},
        {"search: same key ignores age", true, 5, UpperBound, 1, 0, 100, SearchStore, 4, Exact, Kept},
        {"quiesce: exact over bound", true, 0, UpperBound, 1, 0, 1, QuiesceStore, 0, Exact, InPlace},
        {"quiesce: exact over exact", true, 0, Exact, 1, 0, 1, QuiesceStore, 0, Exact, Kept},
        {"quiesce: bound over bound", true, 0, UpperBound, 1, 0, 1, QuiesceStore, 0, UpperBound, Kept},
        {"quiesce: fail high", true, 0, UpperBound, 1, 0, 1, QuiesceStore, 0, LowerBound, Kept},
        {"quiesce: over a check entry", true, 1, UpperBound, 1, 0, 1, QuiesceStore, 0, Exact, Kept},
        {"in check: bound over depth 0", true, 0, Exact, 1, 0, 1, QuiesceCheckStore, 1, UpperBound, InPlace},
        {"in check: fail high over depth 0", true, 0, Exact, 1, 0, 1, QuiesceCheckStore, 1, LowerBound, Kept},
        {"in check: exact over depth-1 bound", true, 1, LowerBound, 1, 0, 1, QuiesceCheckStore, 1, Exact, InPlace},
        {"in check: exact over depth-1 exact", true, 1, Exact, 1, 0, 1, QuiesceCheckStore, 1, Exact, Kept},
        {"in check: over depth 2", true, 2, UpperBound, 1, 0, 1, QuiesceCheckStore, 1, Exact, Kept},
        {"mate: over a depth-0 bound", true, 0, LowerBound, 1, 0, 1, QuiesceMateStore, 0, Exact, InPlace},
        {"mate: over a depth-0 exact", true, 0, Exact, 1, 0, 1, QuiesceMateStore, 0, Exact, Kept},
        {"mate: over a depth-1 bound", true, 1, UpperBound, 1, 0, 1, QuiesceMateStore, 0, Exact, Kept},
        // Another position in slot 0: value = d + age - its age - its depth.
        {"aged out: value 1", false, 6, Exact, 6, 50, 10, SearchStore, 3, UpperBound, Pushed},
        {"value 0, exact over bound", false, 6, LowerBound, 6, 50, 10, SearchStore, 2, Exact, Pushed},
        {"value 0, exact over exact", false, 6, Exact, 6, 50, 10, SearchStore, 2, Exact, Kept},
        {"value 0, bound over bound", false, 6, UpperBound, 6, 50, 10, SearchStore, 2, UpperBound, Kept},
        {"value -1", false, 6, UpperBound, 6, 50, 10, SearchStore, 1, Exact, Kept},
        {"slot 1 gives way", false, 6, Exact, 6, 3, 10, SearchStore, 2, Exact, IntoSlotOne},
        {"slot 1 at value 0, exact over exact", false, 6, Exact, 6, 11, 10, SearchStore, 2, Exact, Kept},
        {"quiesce pushes an equal bound", false, 0, LowerBound, 4, 50, 4, QuiesceStore, 0, Exact, Pushed},
        {"quiesce fail high into an older slot", false, 0, Exact, 3, 50, 4, QuiesceStore, 0, LowerBound, Pushed},
        {"in check counts depth 1", false, 0, Exact, 4, 50, 4, QuiesceCheckStore, 1, UpperBound, Pushed},
        // Ages compared in 16 bits against 9 stored: a deep entry from the
        // last move looks 512 moves old.
        {"stored age wraps", false, 100, Exact, 599, 50, 600, SearchStore, 1, UpperBound, Pushed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        place(ThirdKey, 1, c.slotOneDepth, Exact, 1, OldMove);
        place(c.sameKey ? Key : OtherKey, 0, c.oldDepth, c.oldBound, c.oldAge, OldMove);
        HashSlot before[2] = {hashBucket()[0], hashBucket()[1]};
        searchAge = c.age;
        storeHash(c.rule, c.depth, 77, c.bound, NewMove);

        HashSlot* bucket = hashBucket();
        HashSlot* fresh = c.expected == IntoSlotOne ? &bucket[1] : &bucket[0];
        if (c.expected == Kept) {
            EXPECT_EQ(std::memcmp(bucket, before, sizeof before), 0);
            continue;
        }
        EXPECT_EQ(fresh->move, NewMove);
        EXPECT_EQ(fresh->checkLow, Key >> 16 & 0xffff);
        EXPECT_EQ(fresh->checkHigh, Key >> 32);
        EXPECT_EQ(int(fresh->depth), c.depth);
        EXPECT_EQ(fresh->bound, c.bound);
        EXPECT_EQ(fresh->age, c.age & 0x1ffu);
        EXPECT_EQ(slotScore(*fresh), 77);
        // The slot not written: untouched, or holding what slot 0 held.
        const HashSlot& other = c.expected == IntoSlotOne ? bucket[0] : bucket[1];
        const HashSlot& expectedOther = c.expected == InPlace ? before[1] : before[0];
        EXPECT_EQ(std::memcmp(&other, &expectedOther, sizeof(HashSlot)), 0);
    }
}

TEST_F(HashTableTest, BookPositionsShareABucketTwoAtATime) {
    enum Holder { Empty, Ours, OtherBook, ThirdBook, OtherSearched };
    struct Case {
        const char* name;
        Holder slot0, slot1;
        int written;  // the slot that takes the entry, -1 none
    };
    const Case cases[] = {
        {"empty bucket", Empty, Empty, 0},
        {"its own entry in slot 0", Ours, Empty, 0},
        {"a searched position in slot 0", OtherSearched, OtherBook, 0},
        {"another book position in slot 0", OtherBook, Empty, 1},
        {"another book position in slot 0, a searched one in slot 1", OtherBook, OtherSearched, 1},
        {"its own entry in slot 1", OtherBook, Ours, 1},
        {"two other book positions", OtherBook, ThirdBook, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        const Holder holders[2] = {c.slot0, c.slot1};
        for (int i = 0; i < 2; ++i) {
            switch (holders[i]) {
            case Empty: break;
            case Ours: place(Key, i, 0, Exact, 0, OldMove); break;
            case OtherBook: place(OtherKey, i, 0, Exact, 0, OldMove); break;
            case ThirdBook: place(ThirdKey, i, 0, Exact, 0, OldMove); break;
            case OtherSearched: place(OtherKey, i, 4, Exact, 3, OldMove); break;
            }
        }
        HashSlot before[2] = {hashBucket()[0], hashBucket()[1]};
        storeBookEntry(NewMove);

        HashSlot* bucket = hashBucket();
        if (c.written < 0) {
            EXPECT_EQ(std::memcmp(bucket, before, sizeof before), 0);
            EXPECT_EQ(probeHash(), nullptr);
            continue;
        }
        EXPECT_EQ(probeHash(), &bucket[c.written]);
        EXPECT_TRUE(isBookEntry(bucket[c.written]));
        EXPECT_EQ(bucket[c.written].move, NewMove);
        EXPECT_EQ(std::memcmp(&bucket[1 - c.written], &before[1 - c.written], sizeof(HashSlot)), 0);
    }
}

TEST_F(HashTableTest, AgeCounterStepsOverTheBooksAge) {
    struct Case {
        uint16_t before, after;
    };
    const Case cases[] = {{1, 2}, {510, 511}, {511, 513}, {1023, 1025}, {65535, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        searchAge = c.before;
        advanceSearchAge();
        EXPECT_EQ(searchAge, c.after);
        // A searched entry is never taken for a book entry.
        clearHashTable();
        storeHash(SearchStore, 3, 10, Exact, NewMove);
        ASSERT_NE(probeHash(), nullptr);
        EXPECT_NE(probeHash()->age, 0u);
    }
}

TEST_F(HashTableTest, BookEntrySurvivesBeingPushedToSlotOne) {
    // A book store keeps depth, bound and score, whatever slot 0 held.
    place(ThirdKey, 0, 2, UpperBound, 7, OldMove);
    HashSlot& slot = hashBucket()[0];
    slot.score = 1234;
    storeBookEntry(NewMove);
    HashSlot* entry = probeHash();
    ASSERT_EQ(entry, &slot);
    EXPECT_EQ(entry->move, NewMove);
    EXPECT_EQ(entry->age, 0u);
    EXPECT_EQ(entry->depth, 2u);
    EXPECT_EQ(entry->bound, UpperBound);
    EXPECT_EQ(entry->score, 1234u);

    // A searched position sharing the bucket pushes it into slot 1.
    pos.hashKey = OtherKey;
    searchAge = 5;
    storeHash(SearchStore, 3, 10, Exact, OldMove);
    pos.hashKey = Key;
    entry = probeHash();
    ASSERT_EQ(entry, &hashBucket()[1]);
    EXPECT_EQ(entry->age, 0u);
    EXPECT_EQ(entry->move, NewMove);

    // A search of the book position itself, overwriting in place, ends the book entry.
    clearHashTable();
    storeBookEntry(NewMove);
    storeHash(SearchStore, 2, 10, Exact, OldMove);
    entry = probeHash();
    ASSERT_EQ(entry, &hashBucket()[0]);
    EXPECT_EQ(entry->age, 5u);
    EXPECT_EQ(entry->move, OldMove);
}

// A clear skips a table that nothing wrote since the last one, so every way
// of writing it must count: the searches' stores, the book's, and the slots
// handed out for writing.
TEST_F(HashTableTest, ClearEmptiesWhateverWroteTheTable) {
    const struct {
        const char* name;
        void (*write)();
    } writers[] = {
        {"search store", [] { storeHash(SearchStore, 3, 10, Exact, OldMove); }},
        {"quiescence store", [] { storeHash(QuiesceStore, 0, 10, UpperBound, 0); }},
        {"book store", [] { storeBookEntry(NewMove); }},
        {"bucket written in place", [] { hashBucket()[1].checkHigh = 0x5A5A5A5A; }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        clearHashTable();
        clearHashTable();
        writer.write();
        clearHashTable();
        for (const HashSlot& slot : {hashBucket()[0], hashBucket()[1]})
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(word(slot, i), 0u);
    }
}
