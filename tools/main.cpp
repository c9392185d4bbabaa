// trovik-tools: perft, divide, bench and makebook on the engine's own code.
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "position/position.h"
#include "search/search.h"
#include "tools/tools.h"

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

static const Subcommand Subcommands[] = {
    {"perft", runPerft, "perft \"<FEN>\" <depth>           leaf positions of all legal lines"},
    {"divide", runDivide, "divide \"<FEN>\" <depth>          perft split by root move"},
    {"bench", runBench, "bench [depth] [threads] [hash]  fixed positions searched; last line is the node total"},
    {"bench-selective", runBenchSelective, "bench-selective [depth]         the same with Selective search on"},
    {"bench-multipv", runBenchLines,
     "bench-multipv [depth] [lines] [threads]  the same with several lines (default 4)"},
    {"makebook", runMakebook, "makebook <source> <book>        compile opening lines into Trovik.book"},
};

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
        if (std::strcmp(argv[1], command.name) == 0) {
            initTables();
            initPieceSquareTables();
            clearHashTable();
            return command.run(argc - 2, argv + 2);
        }
    }
    return usage();
}
