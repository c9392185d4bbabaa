// The root moves the search may choose among, as the front end restricts
// them; the engine sets them on its own board while no search runs.
#include <algorithm>

#include "search/search.h"

// Unrestricted allows any move, while restricted with an empty list allows none.
bool rootMoveAllowed(Move move) {
    const Move* begin = searchRoot.allowedMoves.moves;
    const Move* end = begin + searchRoot.allowedMoves.count;
    return !searchRoot.allowedMoves.restricted || std::find(begin, end, move) != end;
}

void allowAllRootMoves() {
    searchRoot.allowedMoves.restricted = false;
    searchRoot.allowedMoves.count = 0;
}

void allowNoRootMove() {
    searchRoot.allowedMoves.restricted = true;
    searchRoot.allowedMoves.count = 0;
}

// Compacts the generated moves in place: kept never passes m, so no unread entry is lost. A null
// end gives an empty list.
ScoredMove* allowedMoveList(ScoredMove* list) {
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    ScoredMove* kept = list;
    for (ScoredMove* m = list; end && m < end; ++m)
        if (rootMoveAllowed(m->move) && isLegalMove(m->move))
            *kept++ = *m;
    return kept;
}

// The first change turns the implicit full set into an explicit list, so that forbidding one move
// leaves the other legal ones allowed.
void allowRootMove(Move move, bool allowed) {
    if (!searchRoot.allowedMoves.restricted) {
        ScoredMove list[MaxMoves];
        const ScoredMove* end = allowedMoveList(list);
        // Only after the list is built: once restricted with no moves, rootMoveAllowed would
        // refuse them all.
        allowNoRootMove();
        for (const ScoredMove* m = list; m < end; ++m)
            searchRoot.allowedMoves.moves[searchRoot.allowedMoves.count++] = m->move;
    }
    Move* end = searchRoot.allowedMoves.moves + searchRoot.allowedMoves.count;
    Move* found = std::find(searchRoot.allowedMoves.moves, end, move);
    // The last move fills the gap, so order is not kept: A, B, C without A becomes C, B.
    if (!allowed && found != end) {
        *found = end[-1];
        --searchRoot.allowedMoves.count;
    } else if (allowed && found == end && isLegalMove(move)) {
        searchRoot.allowedMoves.moves[searchRoot.allowedMoves.count++] = move;
    }
}

Move firstAllowedMove() {
    ScoredMove list[MaxMoves];
    return allowedMoveList(list) > list ? list[0].move : 0;
}
