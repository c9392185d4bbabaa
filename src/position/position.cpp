#include "position/position.h"

Position pos;
HistoryEntry history[HistorySize];
HistoryEntry* historyTop = history;
