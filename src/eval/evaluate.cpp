#include "eval/eval.h"

int16_t evaluate() { return 0; }
