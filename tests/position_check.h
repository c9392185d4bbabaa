// Checks of the Position against itself: every incremental view recomputed
// from the board and the king squares, and field-by-field comparison of two
// positions. Set positions up with setUp() so that the key check knows which
// castling rights the game started with. Free of the test framework, so that
// the fuzz targets check with it too.
#pragma once

#include <cstdio>
#include <string>

#include "position/position.h"

// The rights of the last setUp(): the key holds every right removed since.
inline uint16_t rightsAtSetup = 0;

inline bool setUp(const char* fen) {
    if (!setupPosition(fen))
        return false;
    rightsAtSetup = pos.castling & (WhiteShortRight | WhiteLongRight | BlackShortRight | BlackLongRight);
    return true;
}

namespace consistency {

inline int diagonalStart(int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; }

// Bits of a square in the three rotated views, from the layouts' definitions.
inline Bitboard fileBit(int s) { return Bitboard(1) << (8 * fileOf(s) + 7 - rowOf(s)); }
inline Bitboard a1h8Bit(int s) {
    int k = rowOf(s) + fileOf(s);
    return Bitboard(1) << (63 - (diagonalStart(k) + (k <= 7 ? fileOf(s) : fileOf(s) - (k - 7))));
}
inline Bitboard a8h1Bit(int s) {
    int k = 7 - (fileOf(s) - rowOf(s));
    return Bitboard(1) << (63 - (diagonalStart(k) + (k <= 7 ? rowOf(s) : rowOf(s) - (k - 7))));
}
inline Bitboard bit(int s) { return Bitboard(1) << (63 - s); }

// Where a king on a castling pseudo-square really stands.
inline int realKingSquare(int s) {
    switch (s) {
    case PseudoWhiteLong: return C1;
    case PseudoWhiteShort: return G1;
    case PseudoBlackLong: return C8;
    case PseudoBlackShort: return G8;
    default: return s;
    }
}

inline std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

inline std::string differs(const char* field, uint64_t actual, uint64_t expected) {
    return std::string(field) + " is " + hex(actual) + ", expected " + hex(expected);
}

}  // namespace consistency

// "" when every view agrees with the board and the king squares, else the
// first disagreement.
inline std::string positionMismatch() {
    using namespace consistency;
    int kings[2];
    for (int colour = Black; colour <= White; ++colour) {
        int k = pos.kingSquare[colour];
        if (k >= 68)
            return "no king of colour " + std::to_string(colour);
        kings[colour] = realKingSquare(k);
        if (pos.board[kings[colour]] != NoPiece)
            return "a piece on the king's square " + std::to_string(kings[colour]);
    }
    if (kings[Black] == kings[White])
        return "both kings on one square";
    uint16_t pendingBits[2] = {BlackPending, WhitePending};
    for (int colour = Black; colour <= White; ++colour)
        if (bool(pos.castling & pendingBits[colour]) != (pos.kingSquare[colour] >= 64))
            return "pending bit and pseudo-square disagree for colour " + std::to_string(colour);
    if (pos.castling & 0xfc00)
        return differs("castling", pos.castling, pos.castling & 0x3ff);

    Bitboard pieces[11] = {}, by[2] = {}, files = 0, a1h8 = 0, a8h1 = 0;
    uint64_t key = 0;
    int material = 0;
    for (int s = 0; s < 64; ++s) {
        PieceCode code = pos.board[s];
        if (code > BlackQueen)
            return "board holds code " + std::to_string(code);
        if (!code)
            continue;
        pieces[code] |= bit(s);
        by[code & 1] |= bit(s);
        key ^= HashKeys[code][s];
        material += PieceUnits[code];
    }
    for (int colour = Black; colour <= White; ++colour) {
        by[colour] |= bit(kings[colour]);
        key ^= HashKeys[colour == White ? WhiteKing : BlackKing][kings[colour]];
    }
    Bitboard occupied = by[0] | by[1];
    for (int s = 0; s < 64; ++s)
        if (occupied & bit(s)) {
            files |= fileBit(s);
            a1h8 |= a1h8Bit(s);
            a8h1 |= a8h1Bit(s);
        }

    if (pos.epSquare) {
        int lo = pos.sideToMove == White ? A6 : A3;
        if (pos.epSquare < lo || pos.epSquare > lo + 7)
            return "en-passant square " + std::to_string(pos.epSquare);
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
    uint16_t removed = rightsAtSetup & ~pos.castling & ~used;
    if (removed & WhiteShortRight)
        key ^= HashKeys[0][G1];
    if (removed & WhiteLongRight)
        key ^= HashKeys[0][C1];
    if (removed & BlackShortRight)
        key ^= HashKeys[0][G8];
    if (removed & BlackLongRight)
        key ^= HashKeys[0][C8];

    for (int code = 0; code <= BlackQueen; ++code)
        if (pos.pieces[code] != pieces[code])
            return differs(("pieces[" + std::to_string(code) + "]").c_str(), pos.pieces[code], pieces[code]);
    if (pos.occupiedBy[Black] != by[Black])
        return differs("occupiedBy[0]", pos.occupiedBy[Black], by[Black]);
    if (pos.occupiedBy[White] != by[White])
        return differs("occupiedBy[1]", pos.occupiedBy[White], by[White]);
    if (pos.occupied != occupied)
        return differs("occupied", pos.occupied, occupied);
    if (pos.occupiedFiles != files)
        return differs("occupiedFiles", pos.occupiedFiles, files);
    if (pos.occupiedA1H8 != a1h8)
        return differs("occupiedA1H8", pos.occupiedA1H8, a1h8);
    if (pos.occupiedA8H1 != a8h1)
        return differs("occupiedA8H1", pos.occupiedA8H1, a8h1);
    if (pos.material != material)
        return differs("material", pos.material, material);
    if (pos.hashKey != key)
        return differs("hashKey", pos.hashKey, key);
    if (historyTop->key != pos.hashKey)
        return differs("the history's top key", historyTop->key, pos.hashKey);
    return "";
}

// "" when the two records are equal field by field, else the first field that differs.
inline std::string positionDifference(const Position& a, const Position& b) {
    using consistency::differs;
    if (a.occupied != b.occupied)
        return differs("occupied", a.occupied, b.occupied);
    if (a.occupiedFiles != b.occupiedFiles)
        return differs("occupiedFiles", a.occupiedFiles, b.occupiedFiles);
    if (a.occupiedA1H8 != b.occupiedA1H8)
        return differs("occupiedA1H8", a.occupiedA1H8, b.occupiedA1H8);
    if (a.occupiedA8H1 != b.occupiedA8H1)
        return differs("occupiedA8H1", a.occupiedA8H1, b.occupiedA8H1);
    for (int code = 0; code < 11; ++code)
        if (a.pieces[code] != b.pieces[code])
            return differs(("pieces[" + std::to_string(code) + "]").c_str(), a.pieces[code], b.pieces[code]);
    for (int colour = 0; colour < 2; ++colour)
        if (a.occupiedBy[colour] != b.occupiedBy[colour])
            return differs(("occupiedBy[" + std::to_string(colour) + "]").c_str(), a.occupiedBy[colour],
                           b.occupiedBy[colour]);
    if (a.hashKey != b.hashKey)
        return differs("hashKey", a.hashKey, b.hashKey);
    for (int s = 0; s < 64; ++s)
        if (a.board[s] != b.board[s])
            return differs(("board[" + std::to_string(s) + "]").c_str(), a.board[s], b.board[s]);
    for (int colour = 0; colour < 2; ++colour)
        if (a.kingSquare[colour] != b.kingSquare[colour])
            return differs(("kingSquare[" + std::to_string(colour) + "]").c_str(), a.kingSquare[colour],
                           b.kingSquare[colour]);
    if (a.castling != b.castling)
        return differs("castling", a.castling, b.castling);
    if (a.epSquare != b.epSquare)
        return differs("epSquare", a.epSquare, b.epSquare);
    if (a.material != b.material)
        return differs("material", a.material, b.material);
    if (a.sideToMove != b.sideToMove)
        return differs("sideToMove", a.sideToMove, b.sideToMove);
    return "";
}
