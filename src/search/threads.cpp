// The search threads: the records they own, the root they all search, and
// the helpers of a lazy SMP search. The thread that calls iterativeDeepening
// is the first search thread; with more than one thread it wakes helpers,
// which search the same root through the shared table, each on its own copy
// of the root's board, and report nothing. Between jobs the helpers sleep;
// the first thread stops them and waits until every one is idle before its
// search returns.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "eval/eval.h"
#include "search/search.h"

constinit SearchRoot searchRoot{};
std::atomic<bool> helpersStop{false};

namespace {

// The record of the thread that last started a search, whose result the
// engine reads and whose nodes the totals count with the helpers'.
std::atomic<const SearchThread*> firstThread{nullptr};

std::atomic<uint32_t> threadSetting{1};

enum class Job : uint8_t { None, Search, Clear, Quit };

// The helpers and what they are given to do, under the mutex. Each job has a
// number: a helper takes every job once.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // a new job
    std::condition_variable idle;  // the last helper finished its job
    Job job = Job::None;
    uint64_t jobNumber = 0;
    uint32_t size = 0;  // helpers alive
    uint32_t working = 0;
    void (*share)(uint32_t index, uint32_t count) = nullptr;
    uint32_t firstDepth = 0;
    std::thread threads[MaxSearchThreads - 1];
    // Each helper's record, from helper 1, while its thread lives.
    SearchThread* records[MaxSearchThreads - 1] = {};

    ~Pool();
};

Pool pool;

// Helpers that are on a job now; read without the lock.
std::atomic<uint32_t> busy{0};
// Helpers whose nodes count in the totals: those of the running or last search.
std::atomic<uint32_t> counted{0};

// A helper takes the jobs posted after the one numbered `done`.
void runHelper(uint32_t index, uint64_t done) {
    thisThread.helper = true;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.records[index - 1] = &thisThread;
    }
    for (;;) {
        Job job;
        uint32_t depth;
        void (*share)(uint32_t, uint32_t);
        uint32_t count;
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.jobNumber != done; });
            done = pool.jobNumber;
            job = pool.job;
            depth = pool.firstDepth + (index & 1);
            share = pool.share;
            count = pool.size + 1;
        }
        if (job == Job::Quit) {
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.records[index - 1] = nullptr;
            return;
        }
        if (job == Job::Search) {
            copyBoard(pos, searchRoot.board);
            helperSearch(depth);
        } else if (job == Job::Clear) {
            share(index, count);
        }
        std::lock_guard<std::mutex> lock(pool.mutex);
        busy.fetch_sub(1, std::memory_order_relaxed);
        if (--pool.working == 0)
            pool.idle.notify_all();
    }
}

// Gives every helper the job, the pool's fields already set under the lock.
void post(std::unique_lock<std::mutex>& lock, Job job) {
    pool.job = job;
    ++pool.jobNumber;
    pool.working = pool.size;
    busy.store(pool.size, std::memory_order_relaxed);
    lock.unlock();
    pool.wake.notify_all();
}

void waitIdle() {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.idle.wait(lock, [] { return pool.working == 0; });
}

void endHelpers() {
    if (pool.size == 0)
        return;
    std::unique_lock<std::mutex> lock(pool.mutex);
    counted = 0;
    post(lock, Job::Quit);
    for (uint32_t i = 0; i < pool.size; ++i)
        pool.threads[i].join();
    lock.lock();
    pool.size = 0;
    pool.working = 0;
    busy = 0;
}

// As many helpers as the setting asks for; called only while none works.
void fitPool() {
    const uint32_t wanted = threadSetting.load() - 1;
    if (pool.size == wanted)
        return;
    endHelpers();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (uint32_t i = 0; i < wanted; ++i)
        pool.threads[i] = std::thread(runHelper, i + 1, pool.jobNumber);
    pool.size = wanted;
}

Pool::~Pool() { endHelpers(); }

}  // namespace

void setRootBoard() { copyBoard(searchRoot.board, pos); }

void becomeFirstThread() {
    firstThread = &thisThread;
    counted = 0;
}

ScoredMove searchResult() {
    const SearchThread* first = firstThread;
    return first ? first->result : ScoredMove{0, 0};
}

void setSearchThreads(uint32_t count) { threadSetting = std::clamp<uint32_t>(count, 1, MaxSearchThreads); }

uint32_t searchThreads() { return threadSetting; }

uint32_t busyHelpers() { return busy.load(std::memory_order_relaxed); }

uint32_t countedHelpers() { return counted.load(std::memory_order_relaxed); }

static uint64_t nodesOf(const SearchThread* record) {
    return record ? record->nodes.load(std::memory_order_relaxed) : 0;
}

const SearchThread* searchThreadRecord(uint32_t index) {
    if (index == 0)
        return firstThread;
    if (index > countedHelpers())
        return nullptr;
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.records[index - 1];
}

uint64_t totalSearchNodes() {
    uint64_t nodes = nodesOf(firstThread);
    if (counted.load(std::memory_order_relaxed) == 0)
        return nodes;
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (uint32_t i = 0; i < counted; ++i)
        nodes += nodesOf(pool.records[i]);
    return nodes;
}

uint64_t searchThreadBytes() { return sizeof(SearchThread) + sizeof(Board) + pawnCacheBytes(); }

uint32_t startHelpers(uint32_t firstDepth) {
    fitPool();
    if (pool.size == 0)
        return 0;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (uint32_t i = 0; i < pool.size; ++i)
        if (pool.records[i])
            pool.records[i]->nodes.store(0, std::memory_order_relaxed);
    counted = pool.size;
    pool.firstDepth = firstDepth;
    helpersStop = false;
    const uint32_t helpers = pool.size;
    post(lock, Job::Search);
    return helpers;
}

void stopHelpers() {
    if (pool.size == 0)
        return;
    helpersStop = true;
    waitIdle();
}

void onEveryThread(void (*job)(uint32_t index, uint32_t count)) {
    fitPool();
    if (pool.size == 0) {
        job(0, 1);
        return;
    }
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.share = job;
    const uint32_t count = pool.size + 1;
    post(lock, Job::Clear);
    job(0, count);
    waitIdle();
}
