#include "tools/tools.h"

int runBench(int, char**) { return 2; }
