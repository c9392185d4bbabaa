// Static exchange: the material that a capture wins or loses when both sides
// go on taking on its square with their cheapest piece, each free to stop.
#include <algorithm>

#include "movegen/movegen.h"

namespace {

// A king takes last: one that would be taken back costs more than anything won.
constexpr int KingExchangeValue = 20000;

// The eight lines from a square: rank and file steps; the first four straight.
constexpr int LineRank[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int LineFile[8] = {0, 0, -1, 1, -1, 1, -1, 1};

struct Attacker {
    int square;  // -1 when the colour has none
    int value;
};

// The colour's cheapest piece that attacks `to` through the men left in
// `occupied`; a king only from a real square.
Attacker cheapestAttacker(int to, int colour, Bitboard occupied) {
    Attacker best = {-1, KingExchangeValue + 1};
    auto consider = [&](int s, int value) {
        if (value < best.value)
            best = {s, value};
    };
    const Bitboard knights = KnightAttacks[to] & pos.pieces[pieceCode(Knight, colour)] & occupied;
    if (knights)
        consider(lowestSquare(knights), PieceValue[pieceCode(Knight, colour)]);
    const int row = rowOf(to), file = fileOf(to);
    // A pawn takes toward the enemy's side: a white pawn stands a rank below.
    const int pawnRank = colour == White ? 1 : -1;
    for (int line = 0; line < 8; ++line) {
        const bool straight = line < 4;
        for (int r = row + LineRank[line], f = file + LineFile[line], step = 1; r >= 0 && r < 8 && f >= 0 && f < 8;
             r += LineRank[line], f += LineFile[line], ++step) {
            const int s = 8 * r + f;
            if (!(occupied & bitOf(s)))
                continue;
            const PieceCode piece = pos.board[s];
            if (piece == NoPiece) {  // a king
                if (step == 1 && pos.kingSquare[colour] == s)
                    consider(s, KingExchangeValue);
                break;
            }
            if ((piece & 1) != colour)
                break;
            const int type = pieceType(piece);
            if (type == Queen || type == (straight ? Rook : Bishop) ||
                (type == Pawn && step == 1 && !straight && LineRank[line] == pawnRank))
                consider(s, PieceValue[piece]);
            break;
        }
    }
    return best;
}

}  // namespace

int staticExchange(Move move) {
    const int from = moveFrom(move), to = moveTo(move), kind = moveKind(move);
    if (isCastling(move))
        return 0;
    const int mine = pos.sideToMove;
    int mover = from == pos.kingSquare[mine] ? KingExchangeValue : PieceValue[pos.board[from]];
    int gain[32];
    gain[0] = PieceValue[pos.board[to]];
    Bitboard occupied = pos.occupied & ~bitOf(from);
    if (kind == EnPassant) {
        gain[0] = PieceValue[WhitePawn];
        occupied &= ~bitOf(to + (mine == White ? 8 : -8));
    }
    if (isPromotion(move)) {
        // The promoted piece is what stands on the square.
        const int promoted = PieceValue[pieceCode(PromotionType[kind & 3], mine)];
        gain[0] += promoted - PieceValue[WhitePawn];
        mover = promoted;
    }
    int depth = 0;
    for (int colour = !mine; depth < 31; colour = !colour) {
        ++depth;
        // What the side that just took holds if the other side takes now.
        gain[depth] = mover - gain[depth - 1];
        const Attacker next = cheapestAttacker(to, colour, occupied);
        if (next.square < 0)
            break;
        occupied &= ~bitOf(next.square);
        mover = next.value;
    }
    while (--depth > 0)
        gain[depth - 1] = -std::max(-gain[depth - 1], gain[depth]);
    return gain[0];
}
