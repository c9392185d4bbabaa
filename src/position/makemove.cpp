// Make and unmake. makeMove updates every view of the Position with XORs on
// single-square masks; unmakeMove puts back the views that the node saved
// once and repairs the piece codes and piece bitboards by hand. Neither
// checks the move: the search finds an illegal one a ply later.
#include <array>

#include "position/position.h"

namespace {

// The squares whose row-0 hash entries stand for each castling right.
constexpr Square WhiteShortKey = Side<White>::ShortKey, WhiteLongKey = Side<White>::LongKey,
                 BlackShortKey = Side<Black>::ShortKey, BlackLongKey = Side<Black>::LongKey;

// A castled colour's pending bit freezes its rights until the castling is
// settled, so that the right it used never enters the key.
inline void clearRight(uint16_t right, uint16_t pending, Square keySquare) {
    // True only when the right is held and the colour has no castling pending. A right that is
    // already gone must not pass: the XOR below is a toggle, so a second one would undo the first
    // and corrupt the key.
    if ((pos.castling & (right | pending)) == right) {
        pos.castling &= uint16_t(~right);
        pos.hashKey ^= HashKeys[0][keySquare];
    }
}

// Whatever is taken on a corner, the rook that castles from there is gone.
inline void captureOnCorner(Square to) {
    // Whose piece was taken is not asked. If it was not the castling rook, that right went earlier
    // and clearRight does nothing.
    switch (to) {
    case A8: clearRight(BlackLongRight, BlackPending, BlackLongKey); break;
    case H8: clearRight(BlackShortRight, BlackPending, BlackShortKey); break;
    case A1: clearRight(WhiteLongRight, WhitePending, WhiteLongKey); break;
    case H1: clearRight(WhiteShortRight, WhitePending, WhiteShortKey); break;
    default: break;
    }
}

// For a destination that was empty. A capture does not call this, since the square is occupied
// before and after it.
inline void setRotated(Square s) {
    pos.occupiedFiles |= FileRotMask[s];
    pos.occupiedA1H8 |= A1H8RotMask[s];
    pos.occupiedA8H1 |= A8H1RotMask[s];
}

// Flips a square in the three rotated views: an origin goes from occupied to empty, and castling
// uses it for the squares it fills as well.
inline void toggleRotated(Square s) {
    pos.occupiedFiles ^= FileRotMask[s];
    pos.occupiedA1H8 ^= A1H8RotMask[s];
    pos.occupiedA8H1 ^= A8H1RotMask[s];
}

// Takes the enemy piece off `to` for a capture or a capturing promotion.
template <Colour Us> inline PieceCode removeCaptured(Square to, UndoBlock& undo) {
    // Must run before the mover is placed, because board[to] still names the victim here. The
    // stale code in board[to], the rotated bits of `to` and pos.occupied are left for the caller's
    // next step, which puts the mover on the same square.
    PieceCode captured = pos.board[to];
    undo.captured = captured;
    if (pos.castling & RightsAndPending)
        captureOnCorner(to);
    pos.pieces[captured] ^= SquareMask[to];
    pos.occupiedBy[Them<Us>] ^= SquareMask[to];
    pos.hashKey ^= HashKeys[captured][to];
    return captured;
}

// The moving piece of a quiet move or a capture; the king is the piece whose
// origin reads 0 in the board.
template <Colour Us> inline void movePiece(Square from, Square to, UndoBlock& undo, uint16_t& clock) {
    using S = Side<Us>;
    // XORing this one mask clears the origin and sets the destination in any set that holds the
    // moving piece.
    Bitboard ft = SquareMask[from] | SquareMask[to];
    toggleRotated(from);
    PieceCode piece = pos.board[from];
    // A king has no piece code and no piece bitboard, so only its square and key change, and
    // undo.movedBefore is not written. board[to] still has to be cleared, because after a capture
    // it holds the victim's code.
    if (piece == NoPiece) {
        pos.kingSquare[Us] = to;
        pos.board[to] = NoPiece;
        pos.hashKey ^= HashKeys[S::KingRow][from] ^ HashKeys[S::KingRow][to];
        // Any king move gives up both rights. This test just skips the work once neither colour
        // has a right or a pending castling.
        if (pos.castling & RightsAndPending) {
            clearRight(S::ShortRight, S::Pending, S::ShortKey);
            clearRight(S::LongRight, S::Pending, S::LongKey);
        }
    } else {
        // Saved whole, so that unmake restores the mover's bitboard with one assignment.
        undo.movedBefore = pos.pieces[piece];
        pos.pieces[piece] ^= ft;
        pos.board[to] = piece;
        pos.hashKey ^= HashKeys[piece][from] ^ HashKeys[piece][to];
        // A pawn move resets the count that the quiet case prepared; after a capture it is zero
        // already.
        if (piece == S::OwnPawn) {
            clock = 0;
            // A double step: with Behind at +8 for White, e2 to e4 is 52 to 36, and 36 + 16 = 52.
            // The square passed over, 44 or e3, becomes the en passant square and enters the key
            // whether or not an enemy pawn can take there.
            if (from == to + 2 * S::Behind) {
                pos.epSquare = Square(to + S::Behind);
                pos.hashKey ^= HashKeys[0][pos.epSquare];
            }
        } else if (piece == S::OwnRook && (pos.castling & RightsAndPending)) {
            if (from == S::ShortCorner)
                clearRight(S::ShortRight, S::Pending, S::ShortKey);
            else if (from == S::LongCorner)
                clearRight(S::LongRight, S::Pending, S::LongKey);
        }
    }
    pos.board[from] = NoPiece;
    pos.occupiedBy[Us] ^= ft;
    // Rebuilt from both colours rather than XORed with ft: on a capture `to` was occupied already,
    // and a toggle would empty it.
    pos.occupied = pos.occupiedBy[Black] | pos.occupiedBy[White];
}

// Swaps the pawn for the new piece. The caller must have set undo.materialDelta, which is added
// here, and must have dealt with `to`: setRotated when it was empty, removeCaptured when it was
// not.
template <Colour Us> inline void promote(Square from, Square to, int kind, UndoBlock& undo) {
    using S = Side<Us>;
    PieceCode promoted = pieceCode(PromotionType[kind & 3], Us);
    toggleRotated(from);
    // The pawn set from before the move, still with the pawn on `from`; the promoted piece's own
    // set is repaired separately in unmake.
    undo.movedBefore = pos.pieces[S::OwnPawn];
    pos.board[from] = NoPiece;
    pos.board[to] = promoted;
    pos.hashKey ^= HashKeys[S::OwnPawn][from] ^ HashKeys[promoted][to];
    pos.pieces[promoted] |= SquareMask[to];
    pos.pieces[S::OwnPawn] ^= SquareMask[from];
    pos.occupiedBy[Us] ^= SquareMask[from] | SquareMask[to];
    pos.occupied = pos.occupiedBy[Black] | pos.occupiedBy[White];
    pos.material = uint8_t(pos.material + undo.materialDelta);
}

// The new piece's units less the one unit of the pawn that vanishes. White's codes serve for both
// colours.
inline int8_t promotionGain(int kind) { return int8_t(PieceUnits[pieceCode(PromotionType[kind & 3], White)] - 1); }

// All that castling changes, as constants, so that castle, unmake and keyAfter work from the same
// squares. otherRight and otherKey belong to the wing not castled on, whose right is lost as well.
struct CastlingMove {
    Square kingFrom, kingTo, rookFrom, rookTo;
    uint16_t otherRight;
    Square otherKey;
    uint16_t bits;  // the right used, the pending bit and the castled bit
    Square pseudoSquare;
};

// By kind - CastleBlackShort.
constexpr CastlingMove Castlings[4] = {
    {E8, G8, H8, F8, BlackLongRight, BlackLongKey, BlackShortRight | BlackPending | BlackCastledShort,
     PseudoBlackShort},
    {E1, G1, H1, F1, WhiteLongRight, WhiteLongKey, WhiteShortRight | WhitePending | WhiteCastledShort,
     PseudoWhiteShort},
    {E8, C8, A8, D8, BlackShortRight, BlackShortKey, BlackLongRight | BlackPending | BlackCastledLong, PseudoBlackLong},
    {E1, C1, A1, D1, WhiteShortRight, WhiteShortKey, WhiteLongRight | WhitePending | WhiteCastledLong, PseudoWhiteLong},
};

// Writes nothing to the undo block: unmake reverses it from the same table and the saved views.
// The board entries of the king's squares need no change, since a king reads 0 there.
template <Colour Us> inline void castle(int kind) {
    using S = Side<Us>;
    const CastlingMove& c = Castlings[kind - CastleBlackShort];
    // Must come before the pending bit is set on the next line, which would make clearRight
    // refuse.
    clearRight(c.otherRight, S::Pending, c.otherKey);
    pos.castling |= c.bits;
    // Not a real square: its mask covers the squares that must not be attacked, so the next ply
    // can judge the castling. Until settleCastling runs, kingSquare must not be used as a board
    // index.
    pos.kingSquare[Us] = c.pseudoSquare;
    // The key has the king on its final square at once, so settling later need not touch it.
    pos.hashKey ^= HashKeys[S::KingRow][c.kingFrom] ^ HashKeys[S::KingRow][c.kingTo] ^
                   HashKeys[S::OwnRook][c.rookFrom] ^ HashKeys[S::OwnRook][c.rookTo];
    pos.board[c.rookTo] = S::OwnRook;
    pos.board[c.rookFrom] = NoPiece;
    pos.pieces[S::OwnRook] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
    // All four squares change state. For White's short castling E1 and H1 empty while G1 and F1
    // fill, so one XOR serves both occupancy sets.
    Bitboard touched = SquareMask[c.kingFrom] | SquareMask[c.kingTo] | SquareMask[c.rookFrom] | SquareMask[c.rookTo];
    pos.occupiedBy[Us] ^= touched;
    pos.occupied ^= touched;
    toggleRotated(c.kingFrom);
    toggleRotated(c.kingTo);
    toggleRotated(c.rookFrom);
    toggleRotated(c.rookTo);
}

template <Colour Us> void make(Move move, UndoBlock& undo) {
    using S = Side<Us>;
    Square from = moveFrom(move), to = moveTo(move);
    int kind = moveKind(move);

    // A history entry holds a position's key and clock together with the move played from it. The
    // move therefore goes into the current entry, and the key and clock into the next one at the
    // end.
    HistoryEntry* previous = pos.historyTop;
    previous->move = move;
    ++pos.historyTop;
    // Stays 0 unless a quiet move of something other than a pawn counts it up.
    uint16_t clock = 0;

    // The old en passant square lasts one ply. It has to leave the key before movePiece may set a
    // new one. Zero can mean none because square 0 is A8, where no pawn can be passed over.
    if (pos.epSquare) {
        pos.hashKey ^= HashKeys[0][pos.epSquare];
        pos.epSquare = 0;
    }

    switch (kind) {
    case Quiet:
        setRotated(to);
        // Set before movePiece, which gets it by reference and zeroes it for a pawn.
        clock = uint16_t(previous->halfmoveClock + 1);
        movePiece<Us>(from, to, undo, clock);
        break;
    case Capture: {
        // The victim goes first: movePiece overwrites its code in board[to] and rebuilds
        // pos.occupied from the colour sets.
        PieceCode captured = removeCaptured<Us>(to, undo);
        undo.materialDelta = int8_t(-PieceUnits[captured]);
        pos.material = uint8_t(pos.material + undo.materialDelta);
        movePiece<Us>(from, to, undo, clock);
        break;
    }
    case EnPassant: {
        // The captured pawn is not on `to`. For e5 takes d6, `to` is 19 and the victim stands on
        // 19 + 8 = 27, d5.
        Square victim = Square(to + S::Behind);
        Bitboard ft = SquareMask[from] | SquareMask[to];
        undo.movedBefore = pos.pieces[S::OwnPawn];
        undo.captured = S::EnemyPawn;
        pos.board[to] = S::OwnPawn;
        pos.board[from] = NoPiece;
        pos.board[victim] = NoPiece;
        pos.material = uint8_t(pos.material - 1);
        pos.hashKey ^= HashKeys[S::EnemyPawn][victim] ^ HashKeys[S::OwnPawn][from] ^ HashKeys[S::OwnPawn][to];
        pos.pieces[S::EnemyPawn] ^= SquareMask[victim];
        pos.occupiedBy[Them<Us>] ^= SquareMask[victim];
        pos.pieces[S::OwnPawn] ^= ft;
        pos.occupiedBy[Us] ^= ft;
        pos.occupied = pos.occupiedBy[Black] | pos.occupiedBy[White];
        toggleRotated(from);
        // The Ep masks stand for `to` and the victim's square together. Indexing by `to` is
        // enough, since its row tells which colour captures and so where the victim stood.
        pos.occupiedFiles ^= EpFileRotMask[to];
        pos.occupiedA1H8 ^= EpA1H8RotMask[to];
        pos.occupiedA8H1 ^= EpA8H1RotMask[to];
        break;
    }
    case PromoQueen:
    case PromoKnight:
    case PromoRook:
    case PromoBishop:
        undo.materialDelta = promotionGain(kind);
        setRotated(to);
        promote<Us>(from, to, kind, undo);
        break;
    case CapturePromoQueen:
    case CapturePromoKnight:
    case CapturePromoRook:
    case CapturePromoBishop: {
        PieceCode captured = removeCaptured<Us>(to, undo);
        // Gain and loss in one figure, which promote adds and unmake subtracts.
        undo.materialDelta = int8_t(promotionGain(kind) - PieceUnits[captured]);
        promote<Us>(from, to, kind, undo);
        break;
    }
    default: castle<Us>(kind); break;
    }

    // The side to move has no word in the key; the same placement gives the same key for either
    // side.
    pos.sideToMove ^= 1;
    pos.historyTop->key = pos.hashKey;
    pos.historyTop->halfmoveClock = clock;
}

// Us is the side that made the move.
template <Colour Us> void unmake(Move move, const UndoBlock& undo) {
    using S = Side<Us>;
    Square from = moveFrom(move), to = moveTo(move);
    int kind = moveKind(move);

    pos.sideToMove = Us;
    // These views come back whole from the block, whatever the move was. The enemy's occupancy,
    // the board codes, the piece sets and the material are not in it and are repaired by case
    // below.
    pos.occupiedFiles = undo.savedFiles;
    pos.occupiedA1H8 = undo.savedA1H8;
    pos.occupiedA8H1 = undo.savedA8H1;
    pos.occupied = undo.savedOccupied;
    pos.occupiedBy[Us] = undo.savedMoverOcc;
    pos.epSquare = undo.savedEp;
    pos.hashKey = undo.savedKey;

    switch (kind) {
    case Quiet: {
        pos.castling = undo.savedCastling;
        PieceCode piece = pos.board[to];
        pos.board[from] = piece;
        // Code 0 means the king moved. undo.movedBefore was not written for it and may be left
        // from another move, so it must not be used.
        if (piece) {
            pos.pieces[piece] = undo.movedBefore;
            pos.board[to] = NoPiece;
        } else {
            pos.kingSquare[Us] = from;
        }
        break;
    }
    case Capture: {
        pos.castling = undo.savedCastling;
        pos.material = uint8_t(pos.material - undo.materialDelta);
        pos.pieces[undo.captured] |= SquareMask[to];
        pos.occupiedBy[Them<Us>] |= SquareMask[to];
        // Read before the victim's code is written back to board[to] below.
        PieceCode piece = pos.board[to];
        pos.board[from] = piece;
        if (piece)
            pos.pieces[piece] = undo.movedBefore;
        else
            pos.kingSquare[Us] = from;
        pos.board[to] = undo.captured;
        break;
    }
    case EnPassant: {
        Square victim = Square(to + S::Behind);
        pos.board[from] = pos.board[to];
        pos.board[to] = NoPiece;
        pos.material = uint8_t(pos.material + 1);
        pos.board[victim] = undo.captured;
        pos.occupiedBy[Them<Us>] |= SquareMask[victim];
        pos.pieces[undo.captured] |= SquareMask[victim];
        pos.pieces[S::OwnPawn] = undo.movedBefore;
        break;
    }
    // Castling rights are not restored here: a promotion without capture cannot change them.
    case PromoQueen:
    case PromoKnight:
    case PromoRook:
    case PromoBishop:
        pos.material = uint8_t(pos.material - undo.materialDelta);
        pos.board[from] = S::OwnPawn;
        pos.pieces[S::OwnPawn] = undo.movedBefore;
        // board[to] still names the promoted piece, so its bit has to be taken out before the
        // square is cleared.
        pos.pieces[pos.board[to]] ^= SquareMask[to];
        pos.board[to] = NoPiece;
        break;
    case CapturePromoQueen:
    case CapturePromoKnight:
    case CapturePromoRook:
    case CapturePromoBishop:
        pos.castling = undo.savedCastling;
        pos.material = uint8_t(pos.material - undo.materialDelta);
        pos.board[from] = S::OwnPawn;
        pos.pieces[S::OwnPawn] = undo.movedBefore;
        pos.pieces[undo.captured] |= SquareMask[to];
        pos.occupiedBy[Them<Us>] |= SquareMask[to];
        pos.pieces[pos.board[to]] ^= SquareMask[to];
        pos.board[to] = undo.captured;
        break;
    default: {
        const CastlingMove& c = Castlings[kind - CastleBlackShort];
        // Drops the pending and castled bits and brings back the right on the other wing.
        pos.castling = undo.savedCastling;
        pos.kingSquare[Us] = c.kingFrom;
        pos.board[c.rookTo] = NoPiece;
        pos.board[c.rookFrom] = S::OwnRook;
        pos.pieces[S::OwnRook] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
        break;
    }
    }

    --pos.historyTop;
}

// The castling rights that a move from or to each square takes away, were
// they held: the king's and the rooks' home squares.
constexpr auto RightsLost = [] {
    // Indexed by square alone, without asking which piece moves: if it is not the king or rook at
    // home, the right is already gone. A rook going from A1 to take on A8 costs White's and
    // Black's long rights together.
    std::array<uint16_t, 64> lost{};
    lost[E1] = WhiteShortRight | WhiteLongRight;
    lost[H1] = WhiteShortRight;
    lost[A1] = WhiteLongRight;
    lost[E8] = BlackShortRight | BlackLongRight;
    lost[H8] = BlackShortRight;
    lost[A8] = BlackLongRight;
    return lost;
}();

// Takes the key words of the rights out that clearRight would clear.
inline uint64_t withoutRights(uint64_t key, uint16_t lost) {
    // The same test as in clearRight, on the rights as they stand before the move. The two must
    // stay in step, or the predicted key differs from the one make produces.
    if (lost & WhiteShortRight && (pos.castling & (WhiteShortRight | WhitePending)) == WhiteShortRight)
        key ^= HashKeys[0][WhiteShortKey];
    if (lost & WhiteLongRight && (pos.castling & (WhiteLongRight | WhitePending)) == WhiteLongRight)
        key ^= HashKeys[0][WhiteLongKey];
    if (lost & BlackShortRight && (pos.castling & (BlackShortRight | BlackPending)) == BlackShortRight)
        key ^= HashKeys[0][BlackShortKey];
    if (lost & BlackLongRight && (pos.castling & (BlackLongRight | BlackPending)) == BlackLongRight)
        key ^= HashKeys[0][BlackLongKey];
    return key;
}

// The key that make<Us> gives, worked out without making the move.
template <Colour Us> uint64_t keyAfter(Move move) {
    using S = Side<Us>;
    const Square from = moveFrom(move), to = moveTo(move);
    const int kind = moveKind(move);
    // Quiet moves and captures. Both squares count, as a right can go by leaving one or by
    // capturing on the other.
    if (kind <= Capture)
        return withoutRights(keyAfterPlainMove(move), RightsLost[from] | RightsLost[to]);
    uint64_t key = pos.hashKey;
    if (pos.epSquare)
        key ^= HashKeys[0][pos.epSquare];
    // Stays 0 for en passant, which touches no home square.
    uint16_t lost = 0;
    switch (kind) {
    case EnPassant:
        key ^= HashKeys[S::OwnPawn][from] ^ HashKeys[S::OwnPawn][to] ^ HashKeys[S::EnemyPawn][to + S::Behind];
        break;
    case PromoQueen:
    case PromoKnight:
    case PromoRook:
    case PromoBishop:
    case CapturePromoQueen:
    case CapturePromoKnight:
    case CapturePromoRook:
    case CapturePromoBishop:
        key ^= HashKeys[S::OwnPawn][from] ^ HashKeys[pieceCode(PromotionType[kind & 3], Us)][to];
        // board[to] is still the victim, because nothing has been moved.
        if (kind >= CapturePromoQueen)
            key ^= HashKeys[pos.board[to]][to];
        // The pawn's origin is never a home square, so only the destination can cost a right.
        lost = RightsLost[to];
        break;
    default: {
        const CastlingMove& c = Castlings[kind - CastleBlackShort];
        key ^= HashKeys[S::KingRow][c.kingFrom] ^ HashKeys[S::KingRow][c.kingTo] ^ HashKeys[S::OwnRook][c.rookFrom] ^
               HashKeys[S::OwnRook][c.rookTo];
        // The right used is left out, just as castle leaves it frozen and out of the key.
        lost = c.otherRight;
        break;
    }
    }
    return withoutRights(key, lost);
}

using MakeFn = void (*)(Move, UndoBlock&);
using UnmakeFn = void (*)(Move, const UndoBlock&);
// Indexed by colour, Black 0 and White 1, so the side to move picks the instance directly.
constexpr MakeFn Make[2] = {make<Black>, make<White>};
constexpr UnmakeFn Unmake[2] = {unmake<Black>, unmake<White>};
constexpr uint64_t (*KeyAfter[2])(Move) = {keyAfter<Black>, keyAfter<White>};

}  // namespace

// Call it once per node, with the node's own side to move, before its first makeMove; the block
// then serves each move tried there in turn. A deeper node needs a block of its own. The captured
// piece, the mover's old set and the material change are filled in by each make.
void saveUndoBlock(UndoBlock& undo) {
    undo.savedOccupied = pos.occupied;
    undo.savedMoverOcc = pos.occupiedBy[pos.sideToMove];
    undo.savedFiles = pos.occupiedFiles;
    undo.savedA1H8 = pos.occupiedA1H8;
    undo.savedA8H1 = pos.occupiedA8H1;
    undo.savedKey = pos.hashKey;
    undo.savedCastling = pos.castling;
    undo.savedEp = pos.epSquare;
}

void makeMove(Move move, UndoBlock& undo) {
    Make[pos.sideToMove](move, undo);
    assert(positionHolds("makeMove"));
}

// The side to move has already been flipped, so the mover is the other colour. Moves must be taken
// back in reverse order, each with the block it was made with.
void unmakeMove(Move move, const UndoBlock& undo) {
    Unmake[pos.sideToMove ^ 1](move, undo);
    assert(positionHolds("unmakeMove"));
}

// Passes the turn without moving a piece. It saves the two views it changes itself, so
// saveUndoBlock need not come first, and a block already filled at this node stays valid.
void makeNullMove(UndoBlock& undo) {
    undo.savedEp = pos.epSquare;
    undo.savedKey = pos.hashKey;
    if (pos.epSquare) {
        pos.hashKey ^= HashKeys[0][pos.epSquare];
        pos.epSquare = 0;
    }
    // Move 0 in the history stands for the pass, and the count starts again from 0 after it.
    pos.historyTop->move = 0;
    ++pos.historyTop;
    pos.historyTop->key = pos.hashKey;
    pos.historyTop->halfmoveClock = 0;
    pos.sideToMove ^= 1;
}

void unmakeNullMove(const UndoBlock& undo) {
    pos.sideToMove ^= 1;
    pos.epSquare = undo.savedEp;
    pos.hashKey = undo.savedKey;
    --pos.historyTop;
}

// Leaves the position untouched. The result must equal pos.hashKey after makeMove of the same
// move.
uint64_t keyAfterAnyMove(Move move) { return KeyAfter[pos.sideToMove](move); }

// A settled colour keeps no right and no pending bit; the other colour's bits
// and every castled bit stay.
template <Colour Us> static void settle() {
    using S = Side<Us>;
    // Only for a colour whose castling is pending: without the castled-short bit the king is put
    // on the long side's square. From E1, 60, it goes to 62, G1, or to 58, C1.
    pos.kingSquare[Us] = (pos.castling & S::CastledShort) ? S::KingHome + 2 : S::KingHome - 2;
    // The right used is dropped here without a change to the key.
    pos.castling &= CastlingBits & ~(S::ShortRight | S::LongRight | S::Pending);
}

void settleCastling(int colour) { colour == White ? settle<White>() : settle<Black>(); }
