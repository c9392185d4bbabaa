#include "movegen/movegen.h"

static ScoredMove* noMoves(ScoredMove* list) { return list; }
static ScoredMove* noEvasions(ScoredMove* list, CheckInfo&) { return list; }

const GenerateFn generateMoves[2] = {noMoves, noMoves};
const GenerateFn generateCaptures[2] = {noMoves, noMoves};
const EvasionFn generateEvasions[2] = {noEvasions, noEvasions};

bool isLegalMove(Move) { return true; }
bool canCaptureKing() { return false; }
