#include "search/search.h"

namespace {

// Drawn once the halfmove clock passes this: fifty moves of each side.
constexpr int FiftyMoveClock = 100;
// Repetitions are looked for only from this clock on, so one four plies back
// goes unseen at a clock of 4 or 5.
constexpr int RepetitionClock = 6;
// The nearest earlier position that can be the same: two plies back the same
// side is to move, but its last move cannot have been undone yet.
constexpr int NearestRepetition = 4;

// Whether the position with this key and clock, standing at history index
// top, is drawn. Only entries below top are read, so a position not yet on
// the stack can be asked about as well.
bool drawnAt(int top, uint64_t key, int clock, int count) {
    if (insufficientMaterial())
        return true;
    if (clock < RepetitionClock)
        return false;
    if (clock > FiftyMoveClock)
        return true;
    // Same side to move only, and no further back than the last irreversible
    // move; the stack may have been cut short in a long game, so also never
    // below its first entry.
    int i = top - NearestRepetition;
    if (i < 0)
        return false;
    int found = 0;
    for (int left = pos.history[i].halfmoveClock; left >= 0 && i >= 0; left -= 2, i -= 2)
        if (pos.history[i].key == key && ++found >= count)
            return true;
    return false;
}

}  // namespace

// No clock gate here: a position can repeat four plies on, and one that
// does inside the line is the same draw at a clock of 4 as of 6; the loop's
// own clock bounds keep it from reaching past an irreversible move.
bool repeatsInSearch(int ply) {
    if (pos.historyTop->halfmoveClock < NearestRepetition)
        return false;
    const int top = int(pos.historyTop - pos.history);
    const int root = top - ply;
    const uint64_t key = pos.historyTop->key;
    const int needed = ply == 1 ? 1 : 2;
    int found = 0;
    int i = top - NearestRepetition;
    for (int left = i >= 0 ? pos.history[i].halfmoveClock : -1; left >= 0 && i >= 0; left -= 2, i -= 2)
        if (pos.history[i].key == key && (i >= root || ++found >= needed))
            return true;
    return false;
}

bool drawnByRule() { return insufficientMaterial() || pos.historyTop->halfmoveClock > FiftyMoveClock; }

bool isDraw(uint8_t count) {
    const int top = int(pos.historyTop - pos.history);
    return drawnAt(top, pos.historyTop->key, pos.historyTop->halfmoveClock, count);
}

bool wouldRepeat(Move move, uint8_t count) {
    if (moveKind(move) != Quiet)
        return false;
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const PieceCode piece = pos.board[from];
    if (piece == WhitePawn || piece == BlackPawn)
        return false;  // irreversible
    // A move that drops a castling right or an en-passant square reaches a
    // placement not seen since they were set, so only the mover's keys matter.
    const int kingRow = pos.sideToMove == White ? WhiteKing : BlackKing;
    const int row = piece == NoPiece ? kingRow : piece;
    const uint64_t key = pos.hashKey ^ HashKeys[row][from] ^ HashKeys[row][to];
    const int top = int(pos.historyTop - pos.history) + 1;
    return drawnAt(top, key, pos.historyTop->halfmoveClock + 1, count);
}
