#include <cstring>

#include "search/search.h"

HashSlot (*HashTable[2])[2];
uint64_t hashBucketMask;
uint16_t searchAge = 1;

// The layout the table's arithmetic and its prefetch rely on: a slot of two
// words, a bucket that divides a cache line (so that one prefetch fetches all
// of it), an entry that is one word.
static_assert(sizeof(HashSlot) == 16 && sizeof(HashSlot[2]) == 32 && 64 % sizeof(HashSlot[2]) == 0);
static_assert(sizeof(HashEntry) == 8);
static_assert(LargePageSize % 64 == 0);

// The memory both halves live in, one after the other.
static void* tableMemory;
static uint64_t tableBytes;

// What a clear finds: a fresh table is zero, and a clear finds it zero again
// until something writes it. Any thread may mark it written.
enum TableState : uint8_t { Zero, Written };
static std::atomic<uint8_t> tableState{Zero};

static void markWritten() {
    if (tableState.load(std::memory_order_relaxed) != Written)
        tableState.store(Written, std::memory_order_relaxed);
}

constexpr uint16_t StoredAgeMask = 0x1ff;

// The entry's fields hold the largest values written into them.
static_assert([] {
    HashEntry entry{};
    entry.depth = MaxDepth;
    entry.bound = UpperBound;
    entry.age = StoredAgeMask;
    entry.score = 2 * IllegalScore;
    return entry.depth == MaxDepth && entry.bound == UpperBound && entry.age == StoredAgeMask &&
           entry.score == 2 * IllegalScore;
}());

uint64_t hashTableBytesFor(uint64_t megabytes) {
    const uint64_t limit = megabytes << 20;
    if (megabytes == 0 || limit >> 20 != megabytes)
        return 0;
    uint64_t bytes = 2 * sizeof(HashSlot[2]);
    while (2 * bytes <= limit)
        bytes *= 2;
    return bytes;
}

bool resizeHashTable(uint64_t megabytes) {
    const uint64_t bytes = hashTableBytesFor(megabytes);
    const uint64_t buckets = bytes / 2 / sizeof(HashSlot[2]);
    void* memory = bytes ? mapMemory(bytes) : nullptr;
    if (!memory)
        return false;
    unmapMemory(tableMemory, tableBytes);
    tableMemory = memory;
    tableBytes = bytes;
    HashTable[0] = static_cast<HashSlot(*)[2]>(memory);
    HashTable[1] = HashTable[0] + buckets;
    hashBucketMask = buckets - 1;
    tableState = Zero;
    return true;
}

uint64_t hashTableBytes() { return tableBytes; }

void advanceSearchAge() {
    ++searchAge;
    if ((searchAge & StoredAgeMask) == 0)
        ++searchAge;
}

// A slice of the table, by index of count, cleared by one thread.
static void clearShare(uint32_t index, uint32_t count) {
    const uint64_t chunks = tableBytes / LargePageSize;
    char* const memory = static_cast<char*>(tableMemory);
    if (chunks == 0) {
        if (index == 0)
            std::memset(memory, 0, tableBytes);
        return;
    }
    for (uint64_t chunk = chunks * index / count; chunk < chunks * (index + 1) / count; ++chunk)
        std::memset(memory + chunk * LargePageSize, 0, LargePageSize);
}

// A table nothing wrote is left alone: the first one costs start-up no page
// faults, and a new game after no search costs nothing. Any other clear
// leaves the table zero and backed, so that a game's first search costs no
// page faults either. A table larger than the caches is cleared by every
// search thread, a share each.
void clearHashTable() {
    if (!tableMemory && !resizeHashTable(DefaultHashMegabytes))
        return;
    if (tableState != Zero) {
        constexpr uint64_t SharedClearBytes = 64ull << 20;
        if (tableBytes >= SharedClearBytes)
            onEveryThread(clearShare);
        else
            std::memset(tableMemory, 0, tableBytes);
        tableState = Zero;
    }
}

static HashSlot* bucketOf() { return HashTable[pos.sideToMove][pos.hashKey & hashBucketMask]; }

const HashSlot* currentBucket() { return bucketOf(); }

// Writing into the bucket makes the table one that a clear must clear.
HashSlot* writableBucket() {
    markWritten();
    return bucketOf();
}

bool probeHash(HashEntry& entry) {
    HashSlot* bucket = bucketOf();
    return readSlot(bucket[0], pos.hashKey, entry) || readSlot(bucket[1], pos.hashKey, entry);
}

// A result of the same depth replaces a bound only when it is exact.
static bool exactOverBound(Bound bound, const HashEntry& entry) { return bound == Exact && entry.bound != Exact; }

// A slot of another position gives way when the new result's depth beats its
// depth less the engine moves played since it was written. Only 9 bits of the
// age are stored, so after 512 engine moves in a game every entry looks old.
static bool givesWay(const HashEntry& entry, int depth, Bound bound) {
    int16_t value = int16_t(depth + searchAge - int(entry.age) - int(entry.depth));
    return value > 0 || (value == 0 && exactOverBound(bound, entry));
}

static void write(HashSlot& slot, int depth, int16_t score, Bound bound, Move move, int16_t staticEval) {
    markWritten();
    HashEntry entry{};
    entry.move = move;
    entry.depth = uint64_t(depth) & 0x7f;
    entry.bound = bound;
    entry.age = searchAge & StoredAgeMask;
    entry.score = uint64_t(score + IllegalScore);
    entry.staticEval = uint64_t(staticEval - NoStaticEval);
    writeSlot(slot, pos.hashKey, entry);
}

void storeHash(StoreRule rule, int depth, int16_t score, Bound bound, Move move, int16_t staticEval) {
    // Quiescence results carry the depth of their kind, whatever the caller's ply.
    if (rule == QuiesceStore || rule == QuiesceMateStore)
        depth = 0;
    else if (rule == QuiesceCheckStore)
        depth = 1;

    HashSlot* bucket = bucketOf();
    HashEntry first;
    if (readSlot(bucket[0], pos.hashKey, first)) {
        int old = first.depth;
        bool replace = old < depth || (old == depth && exactOverBound(bound, first));
        // A quiescence fail high is too weak to displace anything known about the position.
        if (rule != SearchStore && bound == LowerBound)
            replace = false;
        if (replace)
            write(bucket[0], depth, score, bound, move, staticEval);
        return;
    }
    // Slot 0 moves to slot 1 word by word: a slot torn on the way matches nothing.
    first = slotEntry(bucket[0]);
    if (givesWay(first, depth, bound)) {
        bucket[1].check.store(bucket[0].check.load(std::memory_order_relaxed), std::memory_order_relaxed);
        bucket[1].data.store(dataOf(first), std::memory_order_relaxed);
        write(bucket[0], depth, score, bound, move, staticEval);
    } else if (givesWay(slotEntry(bucket[1]), depth, bound)) {
        write(bucket[1], depth, score, bound, move, staticEval);
    }
}

// A book entry keeps its slot against the other book positions of its bucket.
static bool heldByOtherBookPosition(const HashSlot& slot) {
    return isBookEntry(slotEntry(slot)) && !holdsPosition(slot, pos.hashKey);
}

void storeBookEntry(Move move) {
    HashSlot* bucket = writableBucket();
    HashSlot* slot = &bucket[0];
    if (heldByOtherBookPosition(bucket[0])) {
        if (heldByOtherBookPosition(bucket[1]))
            return;
        slot = &bucket[1];
    }
    // The entry keeps the depth, bound and score it held.
    HashEntry entry = slotEntry(*slot);
    entry.move = move;
    entry.age = 0;
    writeSlot(*slot, pos.hashKey, entry);
}

uint16_t measureTableFullness() {
    // The first slots of both halves: a thousand in all.
    constexpr int SampleBuckets = 250;
    const uint32_t age = searchAge & StoredAgeMask;
    uint16_t count = 0;
    for (const auto* half : HashTable)
        for (int bucket = 0; bucket < SampleBuckets; ++bucket)
            for (const HashSlot& slot : half[bucket])
                count += slotEntry(slot).age == age;
    return count;
}
