// bench: a fixed set of positions, each searched from a cleared table and
// cleared killers to one depth, by one thread or more, with a table of the
// size given. The node total of one thread is the search's signature: the
// same on every run and every machine. More threads share out their work
// differently on every run. bench-multipv searches them with several lines,
// bench-selective with the selective search. A first argument "-f" turns the
// full evaluation on for any of them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "search/search.h"
#include "tools/tools.h"

static const char* const BenchPositions[] = {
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

// Searches every position to the depth with that many lines, threads and
// megabytes of table.
static int benchPositions(int depth, int lines, long threads, long megabytes) {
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
    uint64_t totalNodes = 0;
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
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const ScoredMove result = searchResult();
        char move[8];
        moveToText(move, result.move);
        const uint64_t nodes = totalSearchNodes();
        std::printf("%2d  %-5s %6d  nodes %11llu  %6lld ms\n", index, move, result.score, (unsigned long long)nodes,
                    (long long)ms);
        totalNodes += nodes;
    }
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - benchStart).count();
    long long elapsed = ms > 0 ? ms : 1;
    std::printf("Total time: %lld ms, %llu nodes/s\n", (long long)ms,
                (unsigned long long)(totalNodes * 1000 / elapsed));
    std::printf("Nodes searched: %llu\n", (unsigned long long)totalNodes);
    return 0;
}

// Takes the "-f" switch off the front of the arguments.
static void takeFullSwitch(int& argc, char**& argv) {
    if (argc > 0 && std::strcmp(argv[0], "-f") == 0) {
        fullEvaluation = true;
        --argc;
        ++argv;
    }
}

int runBench(int argc, char** argv) {
    takeFullSwitch(argc, argv);
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : 7, 1, argc > 1 ? std::atol(argv[1]) : 1,
                          argc > 2 ? std::atol(argv[2]) : long(DefaultHashMegabytes));
}

int runBenchSelective(int argc, char** argv) {
    takeFullSwitch(argc, argv);
    searchRoot.selective = true;
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : 7, 1, 1, long(DefaultHashMegabytes));
}

int runBenchLines(int argc, char** argv) {
    takeFullSwitch(argc, argv);
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : 7, argc > 1 ? std::atoi(argv[1]) : 4,
                          argc > 2 ? std::atoi(argv[2]) : 1, long(DefaultHashMegabytes));
}
