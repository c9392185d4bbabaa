// Check detection from the move just made: the moved piece and the lines
// through the king. It is a fast test for the quiescence search and does not
// look for every discovered check: legality is the generators' business.
#include "movegen/colour.h"

static Bitboard lineAttacks(int s, int kind) { return kind == StraightCheck ? rookAttacks(s) : bishopAttacks(s); }

static uint8_t recordDirect(CheckInfo& info, int s, uint8_t kind) {
    info.checkers = SquareMask[s];
    info.checkerSquare = int8_t(s);
    info.checkKind = kind;
    return kind;
}

static uint8_t recordDiscovered(CheckInfo& info, Bitboard checker, uint8_t kind) {
    if (info.checkerSquare >= 0) {
        info.checkers |= checker;
        info.checkerAttacks = 0;
        info.checkerSquare = DoubleCheck;
        info.checkKind = uint8_t(info.checkKind + kind);
    } else {
        int s = lowestSquare(checker);
        info.checkers = checker;
        info.checkerSquare = int8_t(s);
        info.checkerAttacks = lineAttacks(s, kind);
        info.checkKind = kind;
    }
    return info.checkKind;
}

enum DiscoveredLines { StraightLines = 1, DiagonalLines = 2, AllLines = 3 };

// A slider is not examined for uncovering a line of a kind along which it can
// move itself, so a bishop move looks along ranks and files only, a rook move
// along diagonals only.
template <Colour Mover> static uint8_t discoveredCheck(CheckInfo& info, int king, int lines) {
    Bitboard queens = pos.pieces[Our<Mover>(Queen)];
    Bitboard straight = (pos.pieces[Our<Mover>(Rook)] | queens) & ~info.checkers;
    Bitboard diagonal = (pos.pieces[Our<Mover>(Bishop)] | queens) & ~info.checkers;
    if (lines == AllLines && !(QueenLines[king] & (straight | diagonal)))
        return info.checkKind;
    if (lines & StraightLines) {
        Bitboard candidates = straight & RookLines[king];
        if (candidates && (candidates &= rookAttacks(king)))
            return recordDiscovered(info, candidates, StraightCheck);
    }
    if (lines & DiagonalLines) {
        Bitboard candidates = diagonal & BishopLines[king];
        if (candidates && (candidates &= bishopAttacks(king)))
            return recordDiscovered(info, candidates, DiagonalCheck);
    }
    return info.checkKind;
}

template <Colour Mover> static uint8_t checkBy(CheckInfo& info, Move move) {
    int king = pos.kingSquare[Them<Mover>];
    Bitboard kingBit = SquareMask[king];
    int s = moveTo(move);
    bool promotion = isPromotion(move);

    if (isCastling(move)) {
        // Only the castled rook can give check: the king leaves the edge rank's
        // e-square, which uncovers nothing.
        constexpr int home = Side<Mover>::KingHome;
        bool isShort = s == home + 2;
        int rook = isShort ? home + 1 : home - 1;
        bool onFile = fileOf(king) == fileOf(rook);
        bool beyond =
            rowOf(king) == rowOf(rook) && (isShort ? fileOf(king) < fileOf(rook) : fileOf(king) > fileOf(rook));
        if (!onFile && !beyond)
            return NoCheck;
        info.checkerAttacks = rookAttacks(rook);
        if (info.checkerAttacks & kingBit)
            return recordDirect(info, rook, StraightCheck);
        return NoCheck;
    }

    switch (pieceType(pos.board[s])) {
    case Pawn: {
        Bitboard pawn = SquareMask[s];
        if ((attacksTowardA<Mover>(pawn) | attacksTowardH<Mover>(pawn)) & kingBit)
            recordDirect(info, s, PawnCheck);
        return discoveredCheck<Mover>(info, king, AllLines);
    }
    case Knight:
        if (KnightAttacks[s] & kingBit)
            recordDirect(info, s, KnightCheck);
        return discoveredCheck<Mover>(info, king, AllLines);
    case Bishop:
        if (BishopLines[s] & kingBit) {
            info.checkerAttacks = bishopAttacks(s);
            if (info.checkerAttacks & kingBit)
                recordDirect(info, s, DiagonalCheck);
        }
        return discoveredCheck<Mover>(info, king, StraightLines);
    case Rook:
        if (RookLines[s] & kingBit) {
            info.checkerAttacks = rookAttacks(s);
            if (info.checkerAttacks & kingBit)
                recordDirect(info, s, StraightCheck);
        }
        return discoveredCheck<Mover>(info, king, promotion ? AllLines : DiagonalLines);
    case Queen:
        if (!(QueenLines[s] & kingBit))
            return NoCheck;
        info.checkerAttacks = rookAttacks(s);
        if (info.checkerAttacks & kingBit)
            return recordDirect(info, s, StraightCheck);
        info.checkerAttacks = bishopAttacks(s);
        if (info.checkerAttacks & kingBit)
            return recordDirect(info, s, DiagonalCheck);
        if (!promotion)
            return NoCheck;
        return discoveredCheck<Mover>(info, king, AllLines);
    default:  // the king moved: the board reads its square as empty
        return discoveredCheck<Mover>(info, king, AllLines);
    }
}

// The mover is read off the move, not the side word: the colour of the piece
// now on the destination, the king's square for a king move, the kind for a
// castling.
uint8_t detectCheck(CheckInfo& info, Move lastMove) {
    info = {0, 0, -1, NoCheck};
    int to = moveTo(lastMove);
    bool whiteMoved;
    if (isCastling(lastMove))
        whiteMoved = moveKind(lastMove) == CastleWhiteShort || moveKind(lastMove) == CastleWhiteLong;
    else if (pos.board[to] != NoPiece)
        whiteMoved = pos.board[to] & 1;
    else
        whiteMoved = to == pos.kingSquare[White];
    return whiteMoved ? checkBy<White>(info, lastMove) : checkBy<Black>(info, lastMove);
}
