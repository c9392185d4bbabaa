#include "movegen/movegen.h"

uint8_t detectCheck(CheckInfo& info, Move) {
    info = {0, 0, -1, 0};
    return 0;
}
