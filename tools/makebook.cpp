#include "tools/tools.h"

int runMakebook(int, char**) { return 2; }
