#include <cstring>

#include "search/search.h"

// Aligned for large pages, which also keeps every bucket inside one cache line.
alignas(LargePageSize) HashSlot HashTable[2][HashBuckets][2];
uint16_t searchAge = 1;

// The layout the table's arithmetic and its prefetch rely on: a slot of four
// words, a bucket that divides a cache line (so that one prefetch fetches all
// of it), a bucket count that the key's low bits index by mask.
static_assert(sizeof(HashSlot) == 16);
static_assert(sizeof HashTable[0][0] == 32 && 64 % sizeof HashTable[0][0] == 0);
static_assert(LargePageSize % 64 == 0);
static_assert(HashBuckets > 0 && (HashBuckets & (HashBuckets - 1)) == 0);

// What a clear finds. The program starts with the table zero and none of its
// pages backed; a clear finds it zero again until something writes it.
enum TableState { Unbacked, Zero, Written };
static TableState tableState = Unbacked;

constexpr uint16_t StoredAgeMask = 0x1ff;

// The slot's fields hold the largest values written into them.
static_assert([] {
    HashSlot slot{};
    slot.depth = MaxDepth;
    slot.bound = UpperBound;
    slot.age = StoredAgeMask;
    slot.score = 2 * IllegalScore;
    return slot.depth == MaxDepth && slot.bound == UpperBound && slot.age == StoredAgeMask &&
           slot.score == 2 * IllegalScore;
}());

void advanceSearchAge() {
    ++searchAge;
    if ((searchAge & StoredAgeMask) == 0)
        ++searchAge;
}

static uint32_t keyLow() { return uint32_t(pos.hashKey); }
static uint32_t keyHigh() { return uint32_t(pos.hashKey >> 32); }

static bool matches(const HashSlot& slot) { return slot.checkLow == keyLow() >> 16 && slot.checkHigh == keyHigh(); }

// The first clear is the program's start: it leaves an unbacked table alone,
// so that start-up costs no page faults. Any later clear leaves the table zero
// and backed, so that a game's first search costs none either: clearing a
// table nothing wrote is free, backing an unbacked one takes a few
// milliseconds on large pages.
void clearHashTable() {
    static bool started = false;
    if (!started) {
        started = true;
        adviseLargePages(HashTable, sizeof HashTable);
        if (tableState == Unbacked)
            return;
    }
    if (tableState != Zero) {
        std::memset(HashTable, 0, sizeof HashTable);
        tableState = Zero;
    }
}

static HashSlot* bucketOf() { return HashTable[pos.sideToMove][keyLow() & (HashBuckets - 1)]; }

// The bucket is handed out for writing too, so the table counts as written.
HashSlot* hashBucket() {
    tableState = Written;
    return bucketOf();
}

HashSlot* probeHash() {
    HashSlot* bucket = bucketOf();
    if (matches(bucket[0]))
        return &bucket[0];
    if (matches(bucket[1]))
        return &bucket[1];
    return nullptr;
}

// A result of the same depth replaces a bound only when it is exact.
static bool exactOverBound(Bound bound, const HashSlot& slot) { return bound == Exact && slot.bound != Exact; }

// A slot of another position gives way when the new result's depth beats its
// depth less the engine moves played since it was written. Only 9 bits of the
// age are stored, so after 512 engine moves in a game every entry looks old.
static bool givesWay(const HashSlot& slot, int depth, Bound bound) {
    int16_t value = int16_t(depth + searchAge - int(slot.age) - int(slot.depth));
    return value > 0 || (value == 0 && exactOverBound(bound, slot));
}

static void write(HashSlot& slot, int depth, int16_t score, Bound bound, Move move) {
    tableState = Written;
    slot.move = move;
    slot.checkLow = keyLow() >> 16;
    slot.checkHigh = keyHigh();
    slot.depth = uint32_t(depth) & 0x7f;
    slot.bound = bound;
    slot.age = searchAge & StoredAgeMask;
    slot.score = uint32_t(score + IllegalScore);
}

void storeHash(StoreRule rule, int depth, int16_t score, Bound bound, Move move) {
    // Quiescence results carry the depth of their kind, whatever the caller's ply.
    if (rule == QuiesceStore || rule == QuiesceMateStore)
        depth = 0;
    else if (rule == QuiesceCheckStore)
        depth = 1;

    HashSlot* bucket = bucketOf();
    if (matches(bucket[0])) {
        int old = bucket[0].depth;
        bool replace = old < depth || (old == depth && exactOverBound(bound, bucket[0]));
        // A quiescence fail high is too weak to displace anything known about the position.
        if (rule != SearchStore && bound == LowerBound)
            replace = false;
        if (replace)
            write(bucket[0], depth, score, bound, move);
        return;
    }
    if (givesWay(bucket[0], depth, bound)) {
        bucket[1] = bucket[0];
        write(bucket[0], depth, score, bound, move);
    } else if (givesWay(bucket[1], depth, bound)) {
        write(bucket[1], depth, score, bound, move);
    }
}

// A book entry keeps its slot against the other book positions of its bucket.
static bool heldByOtherBookPosition(const HashSlot& slot) { return isBookEntry(slot) && !matches(slot); }

void storeBookEntry(Move move) {
    HashSlot* bucket = hashBucket();
    HashSlot* slot = &bucket[0];
    if (heldByOtherBookPosition(bucket[0])) {
        if (heldByOtherBookPosition(bucket[1]))
            return;
        slot = &bucket[1];
    }
    slot->move = move;
    slot->checkLow = keyLow() >> 16;
    slot->checkHigh = keyHigh();
    slot->age = 0;
}

uint16_t measureTableFullness() {
    // The first slots of both halves: a thousand in all.
    constexpr int SampleBuckets = 250;
    const uint32_t age = searchAge & StoredAgeMask;
    uint16_t count = 0;
    for (const auto& half : HashTable)
        for (int bucket = 0; bucket < SampleBuckets; ++bucket)
            for (const HashSlot& slot : half[bucket])
                count += slot.age == age;
    return count;
}
