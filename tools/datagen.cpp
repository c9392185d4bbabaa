#include "tools/tools.h"
int runDatagen(int, char**) { return 2; }
