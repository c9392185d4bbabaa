#include "tools/tools.h"

int runPerft(int, char**) { return 2; }
int runDivide(int, char**) { return 2; }
