// The engine's program: with no argument it waits for a front end on
// standard input; a few arguments run a command and exit, for testers' tools
// that build and check engines from the command line. Only the front end's
// loop opens the log, so a command leaves Trovik.log as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

constexpr char Usage[] = "usage: trovik [bench [DEPTH] | perft FEN DEPTH | --help | --version]\n";

constexpr char Help[] =
    "Trovik, a chess engine for xboard (protocol 2) and UCI front ends.\n"
    "With no argument it waits for a front end's commands on standard input.\n"
    "\n"
    "  bench [DEPTH]    search the bench positions to DEPTH (2 to %d, default %d);\n"
    "                   the last line is the node total, the search's signature\n"
    "  perft FEN DEPTH  count the leaf positions of all legal lines\n"
    "  --help           this text\n"
    "  --version        the engine's name and version\n";

int refuse() {
    std::fputs(Usage, stderr);
    return 2;
}

// What the commands search with: the tables and an empty transposition table.
void prepareTables() {
    initTables();
    initPieceSquareTables();
    clearHashTable();
}

// bench [DEPTH]: trovik-tools bench's positions, loop and node total, its
// totals in the form that testers' tools read, the signature last.
int bench(int argc, char** argv) {
    long depth = BenchDefaultDepth;
    if (argc > 1)
        return refuse();
    if (argc == 1) {
        char* end;
        depth = std::strtol(argv[0], &end, 10);
        if (end == argv[0] || *end != 0 || depth < 2 || depth > MaxDepth)
            return refuse();
    }
    prepareTables();
    BenchTotals totals;
    if (int status = benchSearch(int(depth), 1, 1, long(DefaultHashMegabytes), totals))
        return status;
    std::printf("Nodes/second: %llu\n", (unsigned long long)benchNodesPerSecond(totals));
    std::printf("Nodes searched: %llu\n", (unsigned long long)totals.nodes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const char* command = argv[1];
        if (std::strcmp(command, "bench") == 0)
            return bench(argc - 2, argv + 2);
        if (std::strcmp(command, "perft") == 0) {
            if (argc != 4)
                return refuse();
            prepareTables();
            return perftCommand(argc - 2, argv + 2);
        }
        if (argc == 2 && std::strcmp(command, "--help") == 0) {
            std::printf(Help, MaxDepth, BenchDefaultDepth);
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(command, "--version") == 0) {
            std::printf("Trovik %s\n", TROVIK_VERSION);
            return 0;
        }
        return refuse();
    }
    // A build that keeps its assertions checks the board after every make and
    // unmake when TROVIK_POSITION_CHECKS is 1, so that a fault of the board
    // aborts the engine where it starts; tests turn it on.
    if (const char* checks = std::getenv("TROVIK_POSITION_CHECKS"))
        positionChecks = std::strcmp(checks, "1") == 0;
    openLog(LogFileName);
    return commandLoop();
}
