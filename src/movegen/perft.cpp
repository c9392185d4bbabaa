// Perft: the engine's own legality, counted on move lists of its own. The
// last ply is counted without making its moves: a move there is legal exactly
// when the opponent's full generator would return a list after it.
#include <array>

#include "movegen/movegen.h"

namespace {

// The squares strictly between two squares on a rank, file or diagonal; empty otherwise.
constexpr std::array<std::array<Bitboard, 64>, 64> Between = [] {
    std::array<std::array<Bitboard, 64>, 64> between{};
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int rows = rowOf(b) - rowOf(a), files = fileOf(b) - fileOf(a);
            if (a == b || (rows != 0 && files != 0 && rows != files && rows != -files))
                continue;
            int step = 8 * ((rows > 0) - (rows < 0)) + ((files > 0) - (files < 0));
            for (int s = a + step; s != b; s += step)
                between[a][b] |= bitOf(s);
        }
    }
    return between;
}();

// The enemy pawns, knights and sliders that attack our king on k.
template <Colour Us> inline Bitboard checkersOf(int k) {
    constexpr Colour T = Them<Us>;
    const Bitboard king = SquareMask[k];
    const Bitboard queens = pos.pieces[pieceCode(Queen, T)];
    return ((attacksTowardA<Us>(king) | attacksTowardH<Us>(king)) & pos.pieces[pieceCode(Pawn, T)]) |
           (KnightAttacks[k] & pos.pieces[pieceCode(Knight, T)]) |
           (bishopAttacks(k) & (pos.pieces[pieceCode(Bishop, T)] | queens)) |
           (rookAttacks(k) & (pos.pieces[pieceCode(Rook, T)] | queens));
}

// Our men that stand alone between our king on k and an enemy slider on its line.
template <Colour Us> inline Bitboard pinnedOf(int k) {
    constexpr Colour T = Them<Us>;
    const Bitboard queens = pos.pieces[pieceCode(Queen, T)];
    Bitboard snipers = (RookLines[k] & (pos.pieces[pieceCode(Rook, T)] | queens)) |
                       (BishopLines[k] & (pos.pieces[pieceCode(Bishop, T)] | queens));
    Bitboard pinned = 0;
    while (snipers) {
        Bitboard between = Between[k][popLowest(snipers)] & pos.occupied;
        if (between && !(between & (between - 1)))
            pinned |= between & pos.occupiedBy[Us];
    }
    return pinned;
}

// Makes the move and asks whether any square our king stands for, all three
// of a castling pseudo-square, is attacked.
template <Colour Us> bool safeAfter(Move move, UndoBlock& undo) {
    makeMove(move, undo);
    bool safe = true;
    for (Bitboard squares = SquareMask[pos.kingSquare[Us]]; safe && squares;)
        safe = !isAttacked(popLowest(squares), Them<Us>);
    unmakeMove(move, undo);
    return safe;
}

// The legal moves of the list. Our generator has settled the enemy king and
// our own was settled a ply earlier, so both stand on real squares.
template <Colour Us> uint64_t countLegal(const ScoredMove* moves, const ScoredMove* end) {
    const int king = pos.kingSquare[Us];
    assert(king < 64 && pos.kingSquare[Them<Us>] < 64);
    const Bitboard checkers = checkersOf<Us>(king);
    const Bitboard pinned = pinnedOf<Us>(king);
    // A man other than the king must take a single checker or block its line; none answers two.
    Bitboard answers = ~Bitboard(0);
    if (checkers)
        answers = (checkers & (checkers - 1)) ? 0 : checkers | Between[king][lowestSquare(checkers)];

    UndoBlock undo;
    saveUndoBlock(undo);
    uint64_t count = 0;
    for (const ScoredMove* m = moves; m < end; ++m) {
        const Move move = m->move;
        const int from = moveFrom(move), to = moveTo(move);
        if (isCastling(move) || moveKind(move) == EnPassant || (from == king && checkers)) {
            count += safeAfter<Us>(move, undo);
        } else if (from == king) {
            // Out of check no line reaches the king, so leaving its square opens none onto `to`.
            count += !isAttacked(to, Them<Us>);
        } else {
            // A pinned man keeps to its ray from the king: `to` short of it, or it short of `to`.
            bool onRay = !(pinned & SquareMask[from]) || (Between[king][from] & SquareMask[to]) ||
                         (Between[king][to] & SquareMask[from]);
            count += onRay && (answers & SquareMask[to]);
        }
    }
    return count;
}

using CountFn = uint64_t (*)(const ScoredMove*, const ScoredMove*);
constexpr CountFn CountLegal[2] = {countLegal<Black>, countLegal<White>};

uint64_t leaves(int depth) {
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    if (!end)
        return 0;
    if (depth == 0)
        return 1;
    if (depth == 1)
        return CountLegal[pos.sideToMove](moves, end);
    UndoBlock undo;
    saveUndoBlock(undo);
    uint64_t count = 0;
    for (ScoredMove* m = moves; m < end; ++m) {
        makeMove(m->move, undo);
        count += leaves(depth - 1);
        unmakeMove(m->move, undo);
    }
    return count;
}

}  // namespace

uint64_t perft(int depth) {
    const CastlingState saved = saveCastlingState();
    uint64_t count = leaves(depth);
    restoreCastlingState(saved);
    return count;
}
