/*
 * Exercises the shared hash table of the search: how an entry is packed into two words, which slot
 * of a two-slot bucket a probe reads, and which entry a store keeps, overwrites or moves. The
 * bucket is chosen by the global position's side to move and hash key, and new entries take the
 * global search age, so the tests steer the table by setting those globals before each call. The
 * fixture saves and restores them and clears the table on both sides of a test. Most checks
 * compare the raw words of both slots before and after a store, so that a stray write to the other
 * slot shows too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "search/search.h"
#include "tests/table_support.h"

namespace {

// Keys that share a bucket: the low 19 bits are the same, the rest differs.
constexpr uint64_t Key = 0x123456789ABCDEF0;
// Bits 20 and 40 lie above the index, which is bits 0 to 18, so both keys land in Key's bucket and
// only the check word can tell the three positions apart.
constexpr uint64_t OtherKey = Key ^ (uint64_t(1) << 20);
constexpr uint64_t ThirdKey = Key ^ (uint64_t(1) << 40);

// The two moves differ so that the move alone shows which entry a slot holds: OldMove for what was
// there before, as a rule, and NewMove for what the tested store wrote.
constexpr Move OldMove = encodeMove(E2, E4, Quiet);
constexpr Move NewMove = encodeMove(G1, F3, Quiet);

class HashTableTest : public testing::Test {
protected:
    // The age is saved but not set, so a test that depends on it must assign it before storing.
    // The position is only changed in the two fields that select the bucket and the check word.
    void SetUp() override {
        saved = pos;
        savedAge = searchAge;
        clearHashTable();
        pos.sideToMove = White;
        pos.hashKey = Key;
    }
    // The table is global and outlives the fixture, so it is emptied here as well, and the
    // position and age go back to what the next test or suite expects.
    void TearDown() override {
        clearHashTable();
        pos = saved;
        searchAge = savedAge;
    }

    // Writes an entry for the given key straight into its slot.
    static void place(uint64_t key, int slot, int depth, Bound bound, uint16_t age, Move move) {
        // The bucket comes from the global position, so the key is swapped in just long enough to
        // look it up and then put back. The side to move is not swapped: the entry goes into the
        // table of whichever side is set at the time. No replacement rule is consulted, which lets
        // a test build any starting state.
        const uint64_t current = pos.hashKey;
        pos.hashKey = key;
        HashSlot& s = writableBucket()[slot];
        pos.hashKey = current;
        placeEntry(s, key, depth, bound, age, 0, move);
    }

    Position saved;
    uint16_t savedAge;
};

}  // namespace

TEST_F(HashTableTest, SlotLayoutAndScoreEncoding) {
    // An all-zero slot still reads as an entry. The score is stored with 8190 added, so a zero
    // field decodes to -8190, the lowest score the cases below use.
    const HashEntry cleared = slotEntry(writableBucket()[0]);
    EXPECT_EQ(cleared.depth, 0u);
    EXPECT_EQ(cleared.bound, Exact);
    EXPECT_EQ(slotScore(cleared), -8190);

    struct Case {
        int depth;
        Bound bound;
        uint16_t age;
        int16_t score;
        uint64_t data;  // less the move
    };
    // The move fills the low 16 bits, with the depth from bit 16, the bound from bit 23, the age
    // from bit 25 and the score plus 8190 from bit 34. In the second row 127 gives 0x7f0000, the
    // bound 0x1000000, age 1 gives 0x2000000 and 8190 + 8190 = 16380 gives 0xfff000000000, which
    // add up to 0xfff0037f0000. In the last row age 600 is kept as 600 - 512 = 88.
    const Case cases[] = {
        {0, Exact, 1, -8190, 0x2000000},
        {127, UpperBound, 1, 8190, 0xfff0037f0000},
        {5, LowerBound, 511, 0, 0x7ffbfe850000},
        // Only the age's low 9 bits are kept, and they leave the score alone.
        {3, Exact, 600, -1, 0x7ff4b0030000},
    };
    for (const Case& c : cases) {
        clearHashTable();
        searchAge = c.age;
        storeHash(SearchStore, c.depth, c.score, c.bound, NewMove);
        // Fatal on failure, because the score check below dereferences the probed entry.
        ASSERT_EQ(probedSlot(), 0);
        const SlotWords words = wordsOf(writableBucket()[0]);
        EXPECT_EQ(words.data, c.data | NewMove) << c.depth;
        // The check word is the key xored with the data, so xoring the two words again yields the
        // key only if they belong together.
        EXPECT_EQ(words.check, Key ^ words.data);
        EXPECT_EQ(slotScore(*probed()), c.score);
    }
}

// Two threads that write one slot at once may leave it with the check word
// of one entry and the data of another: such a slot matches no position,
// unless both wrote the same data, which is then whole for the check's key.
TEST_F(HashTableTest, TornSlotMatchesNoPosition) {
    HashSlot& slot = writableBucket()[0];
    const HashEntry ours = makeEntry(4, Exact, 1, 15, NewMove);
    const struct {
        const char* name;
        uint64_t key;
        HashEntry entry;
    } cases[] = {
        {"another position, another entry", OtherKey, makeEntry(9, LowerBound, 3, 250, OldMove)},
        {"another position, only the move differs", ThirdKey, makeEntry(4, Exact, 1, 15, OldMove)},
        {"the same position, another entry", Key, makeEntry(6, UpperBound, 2, -40, OldMove)},
        {"another position, the same entry", OtherKey, ours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry is written whole and its words copied out before the next write replaces
        // them, so both halves of each torn pair come from real stores.
        writeSlot(slot, Key, ours);
        const SlotWords mine = wordsOf(slot);
        writeSlot(slot, c.key, c.entry);
        const SlotWords theirs = wordsOf(slot);
        const bool sameData = mine.data == theirs.data;
        // The check of one entry with the data of the other decodes to the check's key xored with
        // both data words. If the data is equal it cancels out and leaves the key the check was
        // made with, otherwise some other value.
        const struct {
            SlotWords words;
            uint64_t checkKey;
        } torn[] = {{{mine.check, theirs.data}, Key}, {{theirs.check, mine.data}, c.key}};
        for (const auto& t : torn) {
            restoreWords(slot, t.words);
            // Both positions look at each torn slot. Only the one whose key made the check may
            // match, and only with equal data; in the same-position case the two keys are one, and
            // it must still find nothing.
            for (const uint64_t key : {Key, c.key}) {
                HashEntry entry;
                EXPECT_EQ(readSlot(slot, key, entry), sameData && key == t.checkKey);
            }
        }
    }
}

TEST_F(HashTableTest, ProbeFindsSlotZeroThenSlotOneInTheSideToMovesTable) {
    EXPECT_EQ(writableBucket(), HashTable[White][Key & 0x7ffff]);
    pos.sideToMove = Black;
    EXPECT_EQ(writableBucket(), HashTable[Black][Key & 0x7ffff]);
    pos.sideToMove = White;

    EXPECT_EQ(probed(), nullptr);
    // Slot 0 holds a different position here, so the probe has to go on to slot 1.
    place(OtherKey, 0, 4, Exact, 1, OldMove);
    place(Key, 1, 2, Exact, 1, NewMove);
    ASSERT_NE(probed(), nullptr);
    EXPECT_EQ(probed()->move, NewMove);
    // Now both slots hold the same key, and the one in slot 0 wins although slot 1 still has its
    // entry.
    place(Key, 0, 3, Exact, 1, OldMove);
    EXPECT_EQ(probed()->move, OldMove);

    // Keys differing only in the bits above the index, or in the table, find nothing.
    pos.hashKey = ThirdKey;
    EXPECT_EQ(probed(), nullptr);
    pos.hashKey = Key ^ (uint64_t(1) << 30);
    EXPECT_EQ(probed(), nullptr);
    pos.hashKey = Key;
    // The key matches both slots again, but the other side's table is a separate array in which
    // nothing was stored.
    pos.sideToMove = Black;
    EXPECT_EQ(probed(), nullptr);
}

TEST_F(HashTableTest, ReplacementRules) {
    // Pushed means that the new entry takes slot 0 and the old slot 0 moves to slot 1, whose entry
    // is lost. IntoSlotOne leaves slot 0 alone and overwrites slot 1.
    enum Outcome { Kept, InPlace, Pushed, IntoSlotOne };
    struct Case {
        const char* name;
        bool sameKey;  // slot 0 holds the stored position
        int oldDepth;
        Bound oldBound;
        // Kept in 9 bits, so 599 is held as 599 - 512 = 87.
        uint16_t oldAge;
        // With another position in slot 0, a depth of 50 keeps slot 1 from taking the entry
        // itself: 3 + 10 - 1 - 50 = -38. With the same key in slot 0 the depth is 0, so in the
        // search rows at age 1 slot 1 would be open, at 5 + 1 - 1 - 0 = 5, and Kept shows that a
        // store refused by its own entry does not fall through to it.
        int slotOneDepth;  // slot 1 holds another position, exact, at age 1
        uint16_t age;
        StoreRule rule;
        int depth;
        Bound bound;
        Outcome expected;
    };
    // A positive value replaces, a negative one does not, and at zero only an exact score over a
    // bound does. For the first aged row 3 + 10 - 6 - 6 = 1, so slot 0 is pushed down. Where slot
    // 1 gives way, slot 0 stands at 2 + 10 - 6 - 6 = 0 with exact against exact, while slot 1
    // stands at 2 + 10 - 1 - 3 = 8.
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
        const SlotWords before[2] = {wordsOf(writableBucket()[0]), wordsOf(writableBucket()[1])};
        // Set only now, since the entries above carry their own ages; the store reads this one
        // both to weigh the old entries and to stamp the new.
        searchAge = c.age;
        storeHash(c.rule, c.depth, 77, c.bound, NewMove);

        HashSlot* bucket = writableBucket();
        const int freshSlot = c.expected == IntoSlotOne ? 1 : 0;
        if (c.expected == Kept) {
            EXPECT_EQ(wordsOf(bucket[0]), before[0]);
            EXPECT_EQ(wordsOf(bucket[1]), before[1]);
            continue;
        }
        HashEntry fresh;
        ASSERT_TRUE(readSlot(bucket[freshSlot], Key, fresh));
        EXPECT_EQ(fresh.move, NewMove);
        EXPECT_EQ(int(fresh.depth), c.depth);
        EXPECT_EQ(fresh.bound, c.bound);
        EXPECT_EQ(fresh.age, c.age & 0x1ffu);
        EXPECT_EQ(slotScore(fresh), 77);
        // The slot not written: untouched, or holding what slot 0 held.
        const SlotWords expectedOther = c.expected == InPlace ? before[1] : before[0];
        EXPECT_EQ(wordsOf(bucket[1 - freshSlot]), expectedOther);
    }
}

// An entry with age 0 is a book entry. A book store takes the slot that already has its position,
// or else the first slot not held by another book position, and is dropped when both are. It
// overwrites that slot without pushing its entry down.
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
            // The same key as OtherBook, so only the nonzero age makes this one a searched
            // position that the book may overwrite.
            case OtherSearched: place(OtherKey, i, 4, Exact, 3, OldMove); break;
            }
        }
        const SlotWords before[2] = {wordsOf(writableBucket()[0]), wordsOf(writableBucket()[1])};
        storeBookEntry(NewMove);

        HashSlot* bucket = writableBucket();
        if (c.written < 0) {
            EXPECT_EQ(wordsOf(bucket[0]), before[0]);
            EXPECT_EQ(wordsOf(bucket[1]), before[1]);
            EXPECT_EQ(probed(), nullptr);
            continue;
        }
        EXPECT_EQ(probedSlot(), c.written);
        EXPECT_TRUE(isBookEntry(*probed()));
        EXPECT_EQ(probed()->move, NewMove);
        EXPECT_EQ(wordsOf(bucket[1 - c.written]), before[1 - c.written]);
    }
}

TEST_F(HashTableTest, AgeCounterStepsOverTheBooksAge) {
    struct Case {
        uint16_t before, after;
    };
    // Age 0 in the stored 9 bits marks the book, so multiples of 512 are skipped: 511 goes to 513
    // and 1023 to 1025. From 65535 the 16-bit counter wraps to 0, which is skipped too, giving 1.
    const Case cases[] = {{1, 2}, {510, 511}, {511, 513}, {1023, 1025}, {65535, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        searchAge = c.before;
        advanceSearchAge();
        EXPECT_EQ(searchAge, c.after);
        // A searched entry is never taken for a book entry.
        clearHashTable();
        storeHash(SearchStore, 3, 10, Exact, NewMove);
        ASSERT_NE(probed(), nullptr);
        EXPECT_NE(probed()->age, 0u);
    }
}

TEST_F(HashTableTest, BookEntrySurvivesBeingPushedToSlotOne) {
    // A book store keeps depth, bound and score, whatever slot 0 held.
    place(ThirdKey, 0, 2, UpperBound, 7, OldMove);
    // This sets the raw field, which has the 8190 offset in it, so it is compared raw below. The
    // entry was placed with score 0, and a value of its own shows that the book store left the
    // field alone.
    changeEntry(writableBucket()[0], ThirdKey, [](HashEntry& entry) { entry.score = 1234; });
    storeBookEntry(NewMove);
    const HashEntry* entry = probed();
    ASSERT_EQ(probedSlot(), 0);
    EXPECT_EQ(entry->move, NewMove);
    EXPECT_EQ(entry->age, 0u);
    EXPECT_EQ(entry->depth, 2u);
    EXPECT_EQ(entry->bound, UpperBound);
    EXPECT_EQ(entry->score, 1234u);

    // A searched position sharing the bucket pushes it into slot 1.
    pos.hashKey = OtherKey;
    searchAge = 5;
    // Against the book entry of age 0 and depth 2 the value is 3 + 5 - 0 - 2 = 6, so the searched
    // position takes slot 0 and the book entry moves down unchanged.
    storeHash(SearchStore, 3, 10, Exact, OldMove);
    pos.hashKey = Key;
    entry = probed();
    ASSERT_EQ(probedSlot(), 1);
    EXPECT_EQ(entry->age, 0u);
    EXPECT_EQ(entry->move, NewMove);

    // A search of the book position itself, overwriting in place, ends the book entry.
    clearHashTable();
    storeBookEntry(NewMove);
    // The clear left the age at 5 and the book store left the cleared depth of 0, so with the same
    // key the deeper search, 2 over 0, overwrites in place and stamps its own age.
    storeHash(SearchStore, 2, 10, Exact, OldMove);
    entry = probed();
    ASSERT_EQ(probedSlot(), 0);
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
        {"bucket written in place", [] { writableBucket()[1].check = 0x5A5A5A5A; }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        clearHashTable();
        // The second clear finds a table with no writes since the first, so whatever was noted
        // earlier is gone and only the writer under test can make the last clear do its work.
        clearHashTable();
        writer.write();
        clearHashTable();
        // The list holds references, so the slots are read where they stand in the table instead
        // of being copied.
        for (const HashSlot& slot : {std::cref(writableBucket()[0]), std::cref(writableBucket()[1])})
            EXPECT_EQ(wordsOf(slot), (SlotWords{0, 0}));
    }
}
