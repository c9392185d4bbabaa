// bench: the search's fixed positions (src/search/bench.cpp), by one thread
// or more, with a table of the size given. bench-multipv searches them with
// several lines, bench-selective with the selective search. A first argument
// "-f" turns the full evaluation on for any of them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "search/search.h"
#include "tools/tools.h"

// Runs the shared bench and prints its totals, the node total last.
static int benchPositions(int depth, int lines, long threads, long megabytes) {
    BenchTotals totals;
    if (int status = benchSearch(depth, lines, threads, megabytes, totals))
        return status;
    std::printf("Total time: %lld ms, %llu nodes/s\n", (long long)totals.ms,
                (unsigned long long)benchNodesPerSecond(totals));
    std::printf("Nodes searched: %llu\n", (unsigned long long)totals.nodes);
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
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : BenchDefaultDepth, 1, argc > 1 ? std::atol(argv[1]) : 1,
                          argc > 2 ? std::atol(argv[2]) : long(DefaultHashMegabytes));
}

int runBenchSelective(int argc, char** argv) {
    takeFullSwitch(argc, argv);
    searchRoot.selective = true;
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : BenchDefaultDepth, 1, 1, long(DefaultHashMegabytes));
}

int runBenchLines(int argc, char** argv) {
    takeFullSwitch(argc, argv);
    return benchPositions(argc > 0 ? std::atoi(argv[0]) : BenchDefaultDepth, argc > 1 ? std::atoi(argv[1]) : 4,
                          argc > 2 ? std::atoi(argv[2]) : 1, long(DefaultHashMegabytes));
}
