// trovik-tools: perft, divide, bench, makebook, datagen and tune on the
// engine's own code. A first argument -f to a bench turns the full evaluation on.
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "position/position.h"
#include "search/search.h"
#include "tools/tools.h"

// Matches the program's first argument against a table of subcommands, sets up the engine's
// tables, then passes the remaining arguments to the matching function, whose return value becomes
// the exit status. A missing or unknown name prints the usage instead.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

static const Subcommand Subcommands[] = {
    {"perft", runPerft, "perft \"<FEN>\" <depth>                leaf positions of all legal lines"},
    {"divide", runDivide, "divide \"<FEN>\" <depth>               perft split by root move"},
    {"bench", runBench, "bench [-f] [depth] [threads] [hash]  fixed positions searched; last line is the node total"},
    {"bench-selective", runBenchSelective, "bench-selective [-f] [depth]         the same with Selective search on"},
    {"bench-multipv", runBenchLines,
     "bench-multipv [-f] [depth] [lines] [threads]  the same with several lines (default 4)"},
    {"makebook", runMakebook, "makebook <source> <book>             compile opening lines into Trovik.book"},
    {"datagen", runDatagen, "datagen [options] <file>             self-play positions with results, for tune"},
    {"tune", runTune, "tune [options] <file>                fit the full evaluation's weights to the positions"},
};

// Returns the exit status 2 so that main can pass it straight on.
static int usage() {
    std::printf("usage: trovik-tools <subcommand> ...\n");
    for (const Subcommand& command : Subcommands)
        std::printf("  %s\n", command.usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    for (const Subcommand& command : Subcommands) {
        // The whole name must match, so "bench" does not catch "bench-selective" and the rows can
        // stand in any order.
        if (std::strcmp(argv[1], command.name) == 0) {
            // runBench, runDivide, runDatagen and runTune don't make these calls themselves;
            // datagen's forked workers inherit the result.
            initTables();
            initPieceSquareTables();
            clearHashTable();
            // Drops the program's and the subcommand's names: "bench 9 2" reaches runBench with
            // argc 2 and argv[0] "9", the depth.
            return command.run(argc - 2, argv + 2);
        }
    }
    return usage();
}
