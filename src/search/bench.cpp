// bench: a fixed set of positions, each searched from a cleared table and
// cleared killers to one depth, by one thread or more, with a table of the
// size given. The node total of one thread is the search's signature: the
// same on every run and every machine. More threads share out their work
// differently on every run. Both the engine's command line and trovik-tools
// run it, so that their totals are one. perft beside it, for the same reason.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "search/search.h"

namespace {

const char* const BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -",
    "2r3k1/pp3ppp/4p3/3n4/3P4/P4N2/1P3PPP/2R3K1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - -",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
};

int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int benchSearch(int depth, int lines, long threads, long megabytes, BenchTotals& totals) {
    if (depth < 2 || depth > MaxDepth) {
        std::printf("bench: depth must be 2 to %d\n", MaxDepth);
        return 2;
    }
    if (lines < 1 || lines > MaxLines) {
        std::printf("bench: lines must be 1 to %d\n", MaxLines);
        return 2;
    }
    if (threads < 1 || threads > long(MaxSearchThreads)) {
        std::printf("bench: threads must be 1 to %u\n", MaxSearchThreads);
        return 2;
    }
    if (megabytes < 1 || !resizeHashTable(uint64_t(megabytes))) {
        std::printf("bench: no table of %ld MB\n", megabytes);
        return 2;
    }
    setSearchThreads(uint32_t(threads));
    searchRoot.depthLimit = uint32_t(depth);
    searchRoot.lines = lines;
    totals = {0, 0};
    // Backs the table with memory before the clock starts: its page faults
    // are the program's start-up, not the search's.
    clearTableForNewGame();
    auto benchStart = std::chrono::steady_clock::now();
    int index = 0;
    for (const char* fen : BenchPositions) {
        ++index;
        if (!setupPosition(fen)) {
            std::printf("bench: position %d refused: %s\n", index, fen);
            return 1;
        }
        clearTableForNewGame();
        clearKillersAndHistory();
        auto start = std::chrono::steady_clock::now();
        setRootBoard();
        iterativeDeepening();
        int64_t ms = millisecondsSince(start);
        const ScoredMove result = searchResult();
        char move[8];
        moveToText(move, result.move);
        const uint64_t nodes = totalSearchNodes();
        std::printf("%2d  %-5s %6d  nodes %11llu  %6lld ms\n", index, move, result.score, (unsigned long long)nodes,
                    (long long)ms);
        totals.nodes += nodes;
    }
    totals.ms = millisecondsSince(benchStart);
    return 0;
}

uint64_t benchNodesPerSecond(const BenchTotals& totals) {
    return totals.nodes * 1000 / uint64_t(totals.ms > 0 ? totals.ms : 1);
}

bool readPerftArguments(int argc, char** argv, int& depth) {
    if (argc != 2) {
        std::fprintf(stderr, "expected a FEN and a depth\n");
        return false;
    }
    char* end;
    long value = std::strtol(argv[1], &end, 10);
    if (*end != 0 || value < 0 || value > MaxDepth) {
        std::fprintf(stderr, "bad depth: %s\n", argv[1]);
        return false;
    }
    depth = int(value);
    if (!setupPosition(argv[0])) {
        std::fprintf(stderr, "illegal position: %s\n", argv[0]);
        return false;
    }
    return true;
}

int perftCommand(int argc, char** argv) {
    int depth;
    if (!readPerftArguments(argc, argv, depth))
        return 2;
    std::printf("%llu\n", static_cast<unsigned long long>(perft(depth)));
    return 0;
}
