// The full generator: every pseudo-legal move of the side to move with its
// ordering score. The list order is part of the behaviour, since the search
// takes equal scores in list order.
#include "movegen/colour.h"

// Knights, queens, rooks and bishops: captures, then quiet moves, piece by piece.
template <Colour Us, int Type> static bool pieceMoves(ScoredMove*& list) {
    const int16_t* table = squareTable(Type);
    for (Bitboard pieces = pos.pieces[Our<Us>(Type)]; pieces;) {
        int from = popLowest(pieces);
        Bitboard targets = pieceAttacks<Type>(from);
        // An attack on the enemy king ends the whole generation: fullMoves turns the false into a
        // null list, and the entries already written are abandoned.
        if (targets & enemyKingMask<Us>())
            return false;
        targets &= ~pos.occupiedBy[Us];
        for (Bitboard captures = targets & pos.occupiedBy[Them<Us>]; captures;)
            addCapture<Type>(list, from, popLowest(captures));
        // The origin's part of the score is worked out once per piece. With table values 10 on the
        // origin and 25 on the target, the move scores 25 - (10 - QuietOrder), which is QuietOrder
        // + 15.
        int fromScore = table[tableSquare<Us>(from)] - QuietOrder;
        for (Bitboard quiets = targets & ~pos.occupiedBy[Them<Us>]; quiets;) {
            int to = popLowest(quiets);
            addMove(list, table[tableSquare<Us>(to)] - fromScore, from, to, Quiet);
        }
    }
    return true;
}

template <Colour Us> static void pawnPushes(ScoredMove*& list) {
    using S = Side<Us>;
    constexpr int back = S::Behind;
    const int16_t* table = squareTable(Pawn);
    Bitboard steps = pushed<Us>(pos.pieces[Our<Us>(Pawn)]) & ~pos.occupied;
    pushPromotions<Us>(list, steps & S::LastRank);
    // Built from the single steps that reached an empty third rank, so a double step needs both
    // squares empty.
    for (Bitboard doubles = pushed<Us>(steps & S::ThirdRank) & ~pos.occupied; doubles;) {
        int to = popLowest(doubles);
        int from = to + 2 * back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] + QuietOrder, from, to, Quiet);
    }
    for (Bitboard singles = steps & ~S::LastRank; singles;) {
        int to = popLowest(singles);
        int from = to + back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] + QuietOrder, from, to, Quiet);
    }
}

// Castling is listed on rights and empty squares alone: the king's squares
// are tested for attacks by the opponent's generator through the pseudo-square.
template <Colour Us> static void castlings(ScoredMove*& list) {
    using S = Side<Us>;
    constexpr int king = S::KingHome;
    constexpr Bitboard shortPath = bitOf(king + 1) | bitOf(king + 2);
    constexpr Bitboard longPath = bitOf(king - 1) | bitOf(king - 2) | bitOf(king - 3);
    // Settling waits until the pieces have been tested against enemyKingMask, because it replaces
    // the pseudo-square by the king's one real square.
    settleOpponent<Us>();
    // A pending castling keeps the right it used set, so the tests below would list a second
    // castling.
    if (pos.castling & S::Pending)
        return;
    if ((pos.castling & S::ShortRight) && !(pos.occupied & shortPath))
        addMove(list, CastleShortOrder, king, king + 2, S::CastleShort);
    if ((pos.castling & S::LongRight) && !(pos.occupied & longPath))
        addMove(list, CastleLongOrder, king, king - 2, S::CastleLong);
}

template <Colour Us> static ScoredMove* fullMoves(ScoredMove* list) {
    if (!pawnCaptures<Us, true>(list) || !pawnCaptures<Us, false>(list))
        return nullptr;
    if (!pieceMoves<Us, Knight>(list) || !pieceMoves<Us, Queen>(list) || !pieceMoves<Us, Rook>(list) ||
        !pieceMoves<Us, Bishop>(list))
        return nullptr;
    pawnPushes<Us>(list);
    if (!kingSteps<Us>(list, kingTargets<Us>(), QuietOrder))
        return nullptr;

    // The opponent's bits count here too, since castlings is also where its pending castling gets
    // settled.
    if (pos.castling & RightsAndPending)
        castlings<Us>(list);
    return list;
}

const GenerateFn generateMoves[2] = {&fullMoves<Black>, &fullMoves<White>};

// Legal when the opponent's generator then finds no king to take.
bool isLegalMove(Move move) {
    ScoredMove moves[MaxMoves], replies[MaxMoves];
    // Saved before the first generation, which may already settle the opponent's castling; the
    // undo block below is taken after that and holds the settled state.
    const CastlingState saved = saveCastlingState();

    bool legal = false;
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    // A null list skips the loop and leaves the answer false, as does a move that was not
    // generated.
    for (ScoredMove* m = moves; end && m < end; ++m) {
        if (m->move != move)
            continue;
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(move, undo);
        legal = generateMoves[pos.sideToMove](replies) != nullptr;
        unmakeMove(move, undo);
        break;
    }

    restoreCastlingState(saved);
    return legal;
}

Move firstLegalMove() {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    // isLegalMove generates the list again for each candidate and puts the castling state back, so
    // this list stays valid throughout.
    for (ScoredMove* m = list; end && m < end; ++m)
        if (isLegalMove(m->move))
            return m->move;
    return 0;
}

uint32_t legalMoveCount() {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    uint32_t count = 0;
    for (ScoredMove* m = list; end && m < end; ++m)
        count += isLegalMove(m->move);
    return count;
}
