// The full generator: every pseudo-legal move of the side to move with its
// ordering score. The list order is part of the behaviour, since the search
// takes equal scores in list order.
#include "movegen/colour.h"
#include "search/search.h"

// Knights, queens, rooks and bishops: captures, then quiet moves, piece by piece.
template <Colour Us, int Type> static bool pieceMoves(ScoredMove*& list) {
    const int16_t* table = squareTable(Type);
    for (Bitboard pieces = pos.pieces[Our<Us>(Type)]; pieces;) {
        int from = popLowest(pieces);
        Bitboard targets = pieceAttacks<Type>(from);
        if (targets & enemyKingMask<Us>())
            return false;
        targets &= ~pos.occupiedBy[Us];
        for (Bitboard captures = targets & pos.occupiedBy[Them<Us>]; captures;) {
            int to = popLowest(captures);
            addMove(list, CaptureValue[pos.board[to]] - CaptureBase<Type>, from, to, Capture);
        }
        int fromScore = table[tableSquare<Us>(from)] + 28000;
        for (Bitboard quiets = targets & ~pos.occupiedBy[Them<Us>]; quiets;) {
            int to = popLowest(quiets);
            addMove(list, table[tableSquare<Us>(to)] - fromScore, from, to, Quiet);
        }
    }
    return true;
}

template <Colour Us> static void pawnPushes(ScoredMove*& list) {
    constexpr int back = PushBack<Us>;
    const int16_t* table = squareTable(Pawn);
    Bitboard steps = pushed<Us>(pos.pieces[Our<Us>(Pawn)]) & ~pos.occupied;
    pushPromotions<Us>(list, steps & LastRank<Us>);
    for (Bitboard doubles = pushed<Us>(steps & ThirdRank<Us>) & ~pos.occupied; doubles;) {
        int to = popLowest(doubles);
        int from = to + 2 * back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] - 28000, from, to, Quiet);
    }
    for (Bitboard singles = steps & ~LastRank<Us>; singles;) {
        int to = popLowest(singles);
        int from = to + back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] - 28000, from, to, Quiet);
    }
}

// Castling is listed on rights and empty squares alone: the king's squares
// are tested for attacks by the opponent's generator through the pseudo-square.
template <Colour Us> static void castlings(ScoredMove*& list) {
    constexpr uint16_t shortRight = Us == White ? WhiteShortRight : BlackShortRight;
    constexpr uint16_t longRight = Us == White ? WhiteLongRight : BlackLongRight;
    constexpr int king = Us == White ? E1 : E8;
    constexpr Bitboard shortPath = bitOf(king + 1) | bitOf(king + 2);
    constexpr Bitboard longPath = bitOf(king - 1) | bitOf(king - 2) | bitOf(king - 3);
    settleOpponent<Us>();
    if (pos.castling & PendingOf<Us>)
        return;
    if ((pos.castling & shortRight) && !(pos.occupied & shortPath))
        addMove(list, -27980, king, king + 2, Us == White ? CastleWhiteShort : CastleBlackShort);
    if ((pos.castling & longRight) && !(pos.occupied & longPath))
        addMove(list, -27990, king, king - 2, Us == White ? CastleWhiteLong : CastleBlackLong);
}

template <Colour Us> static ScoredMove* fullMoves(ScoredMove* list) {
    if (!pawnCaptures<Us, true>(list) || !pawnCaptures<Us, false>(list))
        return nullptr;
    if (!pieceMoves<Us, Knight>(list) || !pieceMoves<Us, Queen>(list) || !pieceMoves<Us, Rook>(list) ||
        !pieceMoves<Us, Bishop>(list))
        return nullptr;
    pawnPushes<Us>(list);

    // The king never steps next to the enemy king; a castled enemy king whose
    // destination touches ours makes the position illegal.
    int from = pos.kingSquare[Us];
    Bitboard targets = KingAttacks[from] & ~KingAttacks[pos.kingSquare[Them<Us>]] & ~pos.occupiedBy[Us];
    Bitboard captures = targets & pos.occupiedBy[Them<Us>];
    if (captures & enemyKingMask<Us>())
        return nullptr;
    while (captures) {
        int to = popLowest(captures);
        addMove(list, CaptureValue[pos.board[to]] - CaptureBase<King>, from, to, Capture);
    }
    const int16_t* table = squareTable(King);
    int fromScore = table[from] + 28000;
    for (Bitboard quiets = targets & ~pos.occupiedBy[Them<Us>]; quiets;) {
        int to = popLowest(quiets);
        addMove(list, table[to] - fromScore, from, to, Quiet);
    }

    if (pos.castling & RightsAndPending)
        castlings<Us>(list);
    return list;
}

const GenerateFn generateMoves[2] = {&fullMoves<Black>, &fullMoves<White>};

// Generating settles the opponent's pending castling; a query must not.
struct CastlingState {
    uint16_t castling;
    uint8_t kingSquare[2];
};

static CastlingState saveCastlingState() { return {pos.castling, {pos.kingSquare[0], pos.kingSquare[1]}}; }

static void restoreCastlingState(const CastlingState& saved) {
    pos.castling = saved.castling;
    pos.kingSquare[0] = saved.kingSquare[0];
    pos.kingSquare[1] = saved.kingSquare[1];
}

bool canCaptureKing() {
    static ScoredMove list[MaxMoves];
    if (pos.kingSquare[Black] == NoKing || pos.kingSquare[White] == NoKing)
        return false;
    CastlingState saved = saveCastlingState();
    bool capture = generateMoves[pos.sideToMove](list) == nullptr;
    restoreCastlingState(saved);
    return capture;
}

bool isInCheck() {
    pos.sideToMove ^= 1;
    bool check = canCaptureKing();
    pos.sideToMove ^= 1;
    return check;
}

// Runs on its own ply record and lists, so that a caller walking a move list
// of the ply stack keeps it intact.
bool isLegalMove(Move move) {
    static PlyRecord ply;
    static ScoredMove replies[MaxMoves];
    CastlingState saved = saveCastlingState();
    PlyRecord* callerPly = currentPly;
    currentPly = &ply;

    bool legal = false;
    ScoredMove* end = generateMoves[pos.sideToMove](ply.moves);
    for (ScoredMove* m = ply.moves; end && m < end; ++m) {
        if (m->move != move)
            continue;
        saveUndoBlock();
        makeMove(move);
        legal = generateMoves[pos.sideToMove](replies) != nullptr;
        unmakeMove(move);
        break;
    }

    currentPly = callerPly;
    restoreCastlingState(saved);
    return legal;
}
