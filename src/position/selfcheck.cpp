// Self-checks of the Position. Every incremental view is checked against
// the board and the king squares, on the views' own definitions rather than
// through the tables that make and unmake use, and two records can be
// compared field by field. The tests and the fuzz targets call them, and
// builds that keep assertions run them after every make and unmake while
// positionChecks is set.
#include <array>
#include <cstdio>

#include "position/position.h"

bool positionChecks = false;

namespace {

// The text of the last mismatch found; only a failing check writes it.
char mismatch[160];

// The returned text is the shared buffer itself, so the next failing check overwrites it. The
// format must take exactly one int.
const char* found(const char* format, int value) {
    std::snprintf(mismatch, sizeof mismatch, format, value);
    return mismatch;
}

// A negative index stands for a field that is not an array and leaves the brackets out; index 3 of
// pieces is reported as pieces[3]. Both values are printed as 16 hex digits, so that bitboards and
// keys can be compared digit by digit.
const char* differs(const char* field, int index, uint64_t actual, uint64_t expected) {
    char name[32];
    if (index >= 0)
        std::snprintf(name, sizeof name, "%s[%d]", field, index);
    else
        std::snprintf(name, sizeof name, "%s", field);
    std::snprintf(mismatch, sizeof mismatch, "%s is %016llx, expected %016llx", name,
                  static_cast<unsigned long long>(actual), static_cast<unsigned long long>(expected));
    return mismatch;
}

const char* differs(const char* field, uint64_t actual, uint64_t expected) {
    return differs(field, -1, actual, expected);
}

// The number of squares on the diagonals before diagonal k, of the 15 numbered 0 to 14. Lengths
// grow from 1 to 8 and shrink again, so the second half counts back from 64: k = 7 gives 28, k = 8
// gives 64 - 28 = 36 and k = 14 gives 63.
constexpr int diagonalStart(int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; }

// The bit of each square in the three rotated views, from the layouts'
// definitions.
struct RotatedBits {
    Bitboard file, a1h8, a8h1;
};

// Worked out at compile time, so the check neither waits for initTables nor repeats a fault of the
// rotation masks it fills.
constexpr std::array<RotatedBits, 64> Rotated = [] {
    std::array<RotatedBits, 64> bits{};
    for (int s = 0; s < 64; ++s) {
        const int row = rowOf(s), file = fileOf(s);
        // Both numbers run from 0 to 14, with 7 for the long diagonal. For e4, row 4 and file 4,
        // rising is 8 and falling is 7.
        const int rising = row + file, falling = 7 - (file - row);
        bits[s].file = Bitboard(1) << (8 * file + 7 - row);
        // Diagonals are laid from bit 63 downwards, each by rising file. Past the long diagonal
        // the first file is rising - 7, which is taken off to count from 0: e4 is fourth on
        // diagonal 8, so its bit is 63 - (36 + 3) = 24.
        bits[s].a1h8 = Bitboard(1) << (63 - (diagonalStart(rising) + (rising <= 7 ? file : file - (rising - 7))));
        // The same layout counted by row: e4 lies on the long diagonal with offset 4, which gives
        // bit 63 - (28 + 4) = 31.
        bits[s].a8h1 = Bitboard(1) << (63 - (diagonalStart(falling) + (falling <= 7 ? row : row - (falling - 7))));
    }
    return bits;
}();

// Where a king on a castling pseudo-square really stands.
int realKingSquare(int s) {
    switch (s) {
    case PseudoWhiteLong: return C1;
    case PseudoWhiteShort: return G1;
    case PseudoBlackLong: return C8;
    case PseudoBlackShort: return G8;
    // A king on one of the 64 real squares is already where it stands.
    default: return s;
    }
}

// The facts checked first: the rest reads tables by them.
const char* rangeMismatch() {
    if (pos.historyTop < pos.history || pos.historyTop >= pos.history + HistorySize)
        return found("the history's top at entry %d", int(pos.historyTop - pos.history));
    if (pos.historyTop->key != pos.hashKey)
        return differs("the history's top key", pos.historyTop->key, pos.hashKey);
    // Squares 64 to 67 are the castling pseudo-squares. Anything above would pass through
    // realKingSquare unchanged and index the board past its end.
    for (int colour = Black; colour <= White; ++colour)
        if (pos.kingSquare[colour] >= 68)
            return found("no king of colour %d", colour);
    if (pos.castling & ~CastlingBits)
        return differs("castling", pos.castling, pos.castling & CastlingBits);
    if (pos.occupiedBy[Black] & pos.occupiedBy[White])
        return differs("the colours' common squares", pos.occupiedBy[Black] & pos.occupiedBy[White], 0);
    if (pos.occupied != (pos.occupiedBy[Black] | pos.occupiedBy[White]))
        return differs("occupied", pos.occupied, pos.occupiedBy[Black] | pos.occupiedBy[White]);
    return "";
}

}  // namespace

const char* positionMismatch() {
    // An empty text means agreement, so the first character decides. A range fault must return
    // here, before the king squares are used as indexes.
    if (const char* range = rangeMismatch(); *range)
        return range;
    int kings[2];
    for (int colour = Black; colour <= White; ++colour) {
        kings[colour] = realKingSquare(pos.kingSquare[colour]);
        // Kings are kept out of the board array, so their real squares must read as empty there,
        // also while a castling is pending.
        if (pos.board[kings[colour]] != NoPiece)
            return found("a piece on the king's square %d", kings[colour]);
    }
    if (kings[Black] == kings[White])
        return "both kings on one square";
    const uint16_t pendingBits[2] = {BlackPending, WhitePending};
    // The pending bit and the pseudo-square are two records of one fact: each colour has both or
    // neither.
    for (int colour = Black; colour <= White; ++colour)
        if (bool(pos.castling & pendingBits[colour]) != (pos.kingSquare[colour] >= 64))
            return found("pending bit and pseudo-square disagree for colour %d", colour);

    // The board against the piece bitboards: every man of a bitboard stands
    // on its square of the board, and the board holds no other.
    if (pos.pieces[NoPiece])
        return differs("pieces", NoPiece, pos.pieces[NoPiece], 0);
    Bitboard by[2] = {};
    uint64_t key = 0;
    int material = 0, men = 0;
    for (int code = WhitePawn; code <= BlackQueen; ++code) {
        // A man found on the board under its own code cannot be in a second bitboard too, because
        // a square holds one code. The key is built up from zero in the same pass.
        for (Bitboard left = pos.pieces[code]; left;) {
            const int s = popLowest(left);
            if (pos.board[s] != code)
                return differs("pieces", code, pos.pieces[code], pos.pieces[code] & ~bitOf(s));
            key ^= HashKeys[code][s];
        }
        const int count = std::popcount(pos.pieces[code]);
        men += count;
        material += count * PieceUnits[code];
        by[code & 1] |= pos.pieces[code];
    }
    int onBoard = 0;
    for (int s = 0; s < 64; ++s)
        onBoard += pos.board[s] != NoPiece;
    // Every man of the bitboards has been found on the board by now, so equal counts prove that
    // the board holds no others. The scan runs only to name the square at fault.
    if (onBoard != men)
        for (int s = 0; s < 64; ++s) {
            const PieceCode code = pos.board[s];
            // Tested first, because a larger code would index past the end of pieces.
            if (code > BlackQueen)
                return found("board holds code %d", code);
            if (code && !(pos.pieces[code] & bitOf(s)))
                return differs("pieces", code, pos.pieces[code], pos.pieces[code] | bitOf(s));
        }
    for (int colour = Black; colour <= White; ++colour) {
        by[colour] |= bitOf(kings[colour]);
        // A king counts in the key at its real square even while it stands on a pseudo-square,
        // which is why settling a castling can leave the key alone.
        key ^= HashKeys[colour == White ? WhiteKing : BlackKing][kings[colour]];
    }
    const Bitboard occupied = by[Black] | by[White];
    Bitboard files = 0, a1h8 = 0, a8h1 = 0;
    // Built from the recomputed occupancy, not from pos.occupied, so that a wrong occupied set
    // cannot vouch for equally wrong rotated views.
    for (Bitboard left = occupied; left;) {
        const RotatedBits& bits = Rotated[popLowest(left)];
        files |= bits.file;
        a1h8 |= bits.a1h8;
        a8h1 |= bits.a8h1;
    }

    if (pos.epSquare) {
        // The square was skipped by the opponent's pawn: a6 to h6 with White to move, a3 to h3
        // with Black. Zero can mean none because square 0 is a8, which no double push skips.
        int first = pos.sideToMove == White ? A6 : A3;
        if (pos.epSquare < first || pos.epSquare > first + 7)
            return found("en-passant square %d", pos.epSquare);
        key ^= HashKeys[0][pos.epSquare];
    }
    // Rights gone since the setup are in the key, except one that a castling
    // used: that one is frozen and then settled without touching the key.
    uint16_t used = 0;
    if (pos.castling & WhiteCastledShort)
        used |= WhiteShortRight;
    if (pos.castling & WhiteCastledLong)
        used |= WhiteLongRight;
    if (pos.castling & BlackCastledShort)
        used |= BlackShortRight;
    if (pos.castling & BlackCastledLong)
        used |= BlackLongRight;
    // If the setup gave all four rights and White, having castled short, has neither of its own
    // left, the short right counts as used and only the long one is removed, so the key gains the
    // word at c1 alone.
    const uint16_t removed = pos.rightsAtSetup & ~pos.castling & ~used;
    // The words lie on the first and last ranks of row 0, apart from the en-passant words on the
    // third and sixth, so the two uses of the row never share a key.
    if (removed & WhiteShortRight)
        key ^= HashKeys[0][G1];
    if (removed & WhiteLongRight)
        key ^= HashKeys[0][C1];
    if (removed & BlackShortRight)
        key ^= HashKeys[0][G8];
    if (removed & BlackLongRight)
        key ^= HashKeys[0][C8];

    // The single views are compared before the key, so that a fault in one of them is reported by
    // its own name and not as a wrong hash.
    for (int colour = Black; colour <= White; ++colour)
        if (pos.occupiedBy[colour] != by[colour])
            return differs("occupiedBy", colour, pos.occupiedBy[colour], by[colour]);
    if (pos.occupiedFiles != files)
        return differs("occupiedFiles", pos.occupiedFiles, files);
    if (pos.occupiedA1H8 != a1h8)
        return differs("occupiedA1H8", pos.occupiedA1H8, a1h8);
    if (pos.occupiedA8H1 != a8h1)
        return differs("occupiedA8H1", pos.occupiedA8H1, a8h1);
    // The sum is an int while the field has 8 bits, so a total that wrapped round in the field
    // shows up as a difference.
    if (pos.material != material)
        return differs("material", pos.material, material);
    if (pos.hashKey != key)
        return differs("hashKey", pos.hashKey, key);
    return "";
}

// In the text, a's value is the actual one and b's the expected one. Fields are compared one by
// one, so padding between them plays no part, and a Board's history and setup data are outside the
// comparison.
const char* positionDifference(const Position& a, const Position& b) {
    if (a.occupied != b.occupied)
        return differs("occupied", a.occupied, b.occupied);
    if (a.occupiedFiles != b.occupiedFiles)
        return differs("occupiedFiles", a.occupiedFiles, b.occupiedFiles);
    if (a.occupiedA1H8 != b.occupiedA1H8)
        return differs("occupiedA1H8", a.occupiedA1H8, b.occupiedA1H8);
    if (a.occupiedA8H1 != b.occupiedA8H1)
        return differs("occupiedA8H1", a.occupiedA8H1, b.occupiedA8H1);
    // Entry 0, which belongs to no piece, is compared as well.
    for (int code = 0; code < 11; ++code)
        if (a.pieces[code] != b.pieces[code])
            return differs("pieces", code, a.pieces[code], b.pieces[code]);
    for (int colour = 0; colour < 2; ++colour)
        if (a.occupiedBy[colour] != b.occupiedBy[colour])
            return differs("occupiedBy", colour, a.occupiedBy[colour], b.occupiedBy[colour]);
    if (a.hashKey != b.hashKey)
        return differs("hashKey", a.hashKey, b.hashKey);
    for (int s = 0; s < 64; ++s)
        if (a.board[s] != b.board[s])
            return differs("board", s, a.board[s], b.board[s]);
    for (int colour = 0; colour < 2; ++colour)
        if (a.kingSquare[colour] != b.kingSquare[colour])
            return differs("kingSquare", colour, a.kingSquare[colour], b.kingSquare[colour]);
    if (a.castling != b.castling)
        return differs("castling", a.castling, b.castling);
    if (a.epSquare != b.epSquare)
        return differs("epSquare", a.epSquare, b.epSquare);
    if (a.material != b.material)
        return differs("material", a.material, b.material);
    if (a.sideToMove != b.sideToMove)
        return differs("sideToMove", uint64_t(a.sideToMove), uint64_t(b.sideToMove));
    return "";
}

bool positionHolds(const char* after) {
    // With the flag off this answers true without looking at the position, so true alone does not
    // prove that the views agree.
    if (!positionChecks)
        return true;
    const char* fault = positionMismatch();
    if (!*fault)
        return true;
    std::fprintf(stderr, "the position after %s: %s\n", after, fault);
    return false;
}
