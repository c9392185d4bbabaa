#include "tools/tools.h"
int runTune(int, char**) { return 2; }
