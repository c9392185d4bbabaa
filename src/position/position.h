// The board: each thread's Position and history of keys, the precomputed
// attack tables, the hash keys, make/unmake, setup from FEN and the move and
// position notation. The lowest layer: it includes nothing of the engine's
// but the shared types.
#pragma once

#include <array>

#include "position/types.h"

// ---------------------------------------------------------------------------
// The Position

struct Position {
    Bitboard occupied;
    Bitboard occupiedFiles;  // each file one byte: (row r, file f) is bit 8f + 7 - r
    Bitboard occupiedA1H8;   // diagonals of constant row + file laid end to end
    Bitboard occupiedA8H1;   // diagonals of constant file - row laid end to end
    Bitboard pieces[11];     // by piece code 1..10; kings have none
    Bitboard occupiedBy[2];  // by colour, kings included
    uint64_t hashKey;
    PieceCode board[64];    // 0 on empty squares and on the kings' squares
    uint8_t kingSquare[2];  // by colour; a pseudo-square while castling is pending
    uint16_t castling;
    uint8_t epSquare;            // the square skipped by the last double push, else 0
    uint8_t material;            // PieceUnits of every piece but the kings: 78 at the start
    int32_t sideToMove = White;  // 1 White, 0 Black
};

struct HistoryEntry {
    uint64_t key;
    Move move;  // the move made from this position
    uint16_t halfmoveClock;
};

constexpr int HistorySize = 1024;

// A thread's board: the Position, and behind it the keys of the game since
// the last setup followed by the current search line. Every thread has one
// of its own: the engine's main thread keeps the game's, and each search
// thread searches on a copy of the search's root.
struct Board : Position {
    HistoryEntry history[HistorySize];
    // The entry of the current position; null on a thread that has neither
    // set up nor copied a position.
    HistoryEntry* historyTop;
    // The castling rights that the last setup gave: the key holds a word for
    // every one of them lost since.
    uint16_t rightsAtSetup;
    // The set-up text's halfmove clock. Only the full evaluation reads it;
    // the draw rules count from the setup.
    uint16_t clockAtSetup;

    // Setting a Position leaves the history as it is.
    using Position::operator=;
};
extern thread_local constinit Board pos;

// What unmakeMove needs that it cannot recompute.
struct UndoBlock {
    Bitboard savedOccupied;
    Bitboard savedMoverOcc;
    Bitboard movedBefore;
    Bitboard savedFiles;
    Bitboard savedA1H8;
    Bitboard savedA8H1;
    uint64_t savedKey;
    uint16_t savedCastling;
    uint8_t savedEp;
    PieceCode captured;
    int8_t materialDelta;
};

// Makes one board a copy of another: the position, the history up to its top
// and what the self-check needs.
void copyBoard(Board& to, const Board& from);

// ---------------------------------------------------------------------------
// Precomputed tables, filled once by initTables

extern Bitboard SquareMask[68];
extern Bitboard KingAttacks[68];
extern Bitboard KnightAttacks[64];
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard A1H8Attacks[64][256];
extern Bitboard A8H1Attacks[64][256];
extern uint8_t A1H8Shift[64];
extern uint8_t A8H1Shift[64];
extern uint8_t A1H8LengthMask[64];
extern uint8_t A8H1LengthMask[64];
extern Bitboard FileRotMask[64];
extern Bitboard A1H8RotMask[64];
extern Bitboard A8H1RotMask[64];
extern Bitboard EpFileRotMask[48];  // by en-passant square: its bit and the captured pawn's
extern Bitboard EpA1H8RotMask[48];
extern Bitboard EpA8H1RotMask[48];
extern Bitboard QueenLines[64];  // empty-board moves
extern Bitboard RookLines[64];
extern Bitboard BishopLines[64];
extern Bitboard SameFileMask[64];
extern Bitboard NeighbourFilesMask[64];
extern Bitboard WhitePassedMask[64];
extern Bitboard BlackPassedMask[64];
extern Bitboard FileAboveMask[64];
extern Bitboard FileBelowMask[64];

void initTables();

// Sliding attacks from s on the current occupancy, first blockers included.
inline Bitboard rankAttacks(int s) {
    assert(s >= 0 && s < 64);
    return RankAttacks[s][(pos.occupied >> (8 * (7 - rowOf(s)))) & 0xff];
}
inline Bitboard fileAttacks(int s) {
    assert(s >= 0 && s < 64);
    return FileAttacks[s][(pos.occupiedFiles >> (8 * fileOf(s))) & 0xff];
}
inline Bitboard a1h8Attacks(int s) {
    assert(s >= 0 && s < 64);
    return A1H8Attacks[s][(pos.occupiedA1H8 >> A1H8Shift[s]) & A1H8LengthMask[s]];
}
inline Bitboard a8h1Attacks(int s) {
    assert(s >= 0 && s < 64);
    return A8H1Attacks[s][(pos.occupiedA8H1 >> A8H1Shift[s]) & A8H1LengthMask[s]];
}
inline Bitboard rookAttacks(int s) { return rankAttacks(s) | fileAttacks(s); }
inline Bitboard bishopAttacks(int s) { return a1h8Attacks(s) | a8h1Attacks(s); }
inline Bitboard queenAttacks(int s) { return rookAttacks(s) | bishopAttacks(s); }

// True when a piece of the colour attacks the square s (0..63), kings included.
bool isAttacked(int s, int by);
// True when the side to move is in check; both kings on real squares.
bool isInCheck();

// No pawn and at most one knight or bishop besides the kings.
inline bool insufficientMaterial() { return (pos.pieces[WhitePawn] | pos.pieces[BlackPawn]) == 0 && pos.material < 4; }

// Whether the side to move has a knight, bishop, rook or queen: without one,
// passing may be its best move (zugzwang), so the search never assumes it can.
inline bool hasPiecesBesidesPawns() {
    const int first = pos.sideToMove == White ? WhiteKnight : BlackKnight;
    return (pos.pieces[first] | pos.pieces[first + 2] | pos.pieces[first + 4] | pos.pieces[first + 6]) != 0;
}

// ---------------------------------------------------------------------------
// Hash keys

// Key number n of splitmix64 from the seed 0x54524F56494B2026: the
// generator's state after n steps is the seed plus n times its increment, so
// each key is worked out on its own.
constexpr uint64_t splitmix64Key(int n) {
    uint64_t z = 0x54524F56494B2026 + uint64_t(n + 1) * 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Row 0: en-passant keys at the en-passant squares and castling-right keys at
// c8, g8, c1, g1; rows 1..10 by piece code; 11 the white king, 12 the black.
// Drawn row by row, square by square, at compile time.
inline constexpr std::array<std::array<uint64_t, 64>, 13> HashKeys = [] {
    std::array<std::array<uint64_t, 64>, 13> keys{};
    for (int n = 0; n < 13 * 64; ++n)
        keys[n / 64][n % 64] = splitmix64Key(n);
    return keys;
}();

// The key that setup gives the standard start position.
uint64_t startPositionKey();

// ---------------------------------------------------------------------------
// Make and unmake

// Saves the position's fields into the undo block, once per node, after its
// moves are generated and before its first makeMove; makeMove adds what only
// the move knows, and unmakeMove reads both back.
void saveUndoBlock(UndoBlock& undo);
void makeMove(Move move, UndoBlock& undo);
void unmakeMove(Move move, const UndoBlock& undo);
// Passes the move to the other side: only the en-passant square goes. The
// history records move 0 and a halfmove clock of 0, so that no repetition is
// seen across the pass. Never while in check or while a castling is pending.
void makeNullMove(UndoBlock& undo);
void unmakeNullMove(const UndoBlock& undo);
// The key that makeMove would give the position, without making the move:
// the search loads the move's table bucket ahead of time with it. Quiet moves
// and captures while no castling right is left, nearly all of the search's,
// take the inline path.
uint64_t keyAfterAnyMove(Move move);
// The key after a quiet move or a capture, leaving the castling rights aside.
inline uint64_t keyAfterPlainMove(Move move) {
    const int from = moveFrom(move), to = moveTo(move);
    const PieceCode piece = pos.board[from];
    const int row = piece != NoPiece ? piece : WhiteKing + (pos.sideToMove ^ 1);
    uint64_t key = pos.hashKey ^ HashKeys[row][from] ^ HashKeys[row][to];
    if (pos.epSquare)
        key ^= HashKeys[0][pos.epSquare];
    if (moveKind(move) == Capture)
        key ^= HashKeys[pos.board[to]][to];
    else if (pieceType(piece) == Pawn && (from > to ? from - to : to - from) == 16)
        key ^= HashKeys[0][(from + to) / 2];
    return key;
}
inline uint64_t keyAfterMove(Move move) {
    if (moveKind(move) > Capture || (pos.castling & RightsAndPending))
        return keyAfterAnyMove(move);
    return keyAfterPlainMove(move);
}
// Puts a castled king of the colour from its pseudo-square onto its real square.
void settleCastling(int colour);

// ---------------------------------------------------------------------------
// The position between game moves

// A copy of the Position's facts as they stand between the game's moves.
// The notation reads it, so that it never sees the board while a search is
// changing it; its side to move is the game's, which "white" and "black" do
// not change.
struct GameState {
    PieceCode board[64];
    uint8_t epSquare;
    uint16_t castling;
    uint8_t whiteKing;
    uint8_t blackKing;
    int32_t sideToMove = White;
    uint32_t moveNumber = 1;  // the FEN's full-move number: 1 at the start, up by one after Black moves
};

extern GameState gameState;

// Copies the Position's facts into the GameState, side to move included;
// the move number is the game's own.
void refreshGameState();

// Gives the move to the colour, as xboard's "white" and "black" do. An
// en-passant square belongs to the other side's move, and goes with it.
// False, with nothing changed, when the colour could then take the king.
bool giveMoveTo(int colour);

// ---------------------------------------------------------------------------
// Setup and notation

inline constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Replaces the game by the FEN position: the board, an empty history and the
// GameState. False (and nothing changed) when the text is malformed or the
// position cannot be played.
bool setupPosition(const char* text);

// Why setupPosition refuses a text, so that a front end can be told.
enum class SetupFault : uint8_t {
    None,
    Unreadable,      // not a FEN: a stray character, a missing field
    RankLength,      // a rank of more or fewer than eight squares
    Kings,           // not one king of each colour
    TooManyMen,      // more men, pawns or promoted pieces than a side can have
    PawnOnEdgeRank,  // a pawn on the first or last rank
    SideNotToMoveInCheck,
};
// The fault that refuses the text, or None; changes nothing.
SetupFault setupFault(const char* text);

// Writes 4 or 5 characters and a NUL; returns the position of the NUL.
char* moveToText(char* buffer, Move move);
// Parses a coordinate move against the GameState; 0 when it is not a move.
Move textToMove(const char* text);
// Writes the GameState as a four-field FEN, at most 82 characters with the NUL.
void writeFen(char* buffer);

// ---------------------------------------------------------------------------
// Self-checks

// "" when every view of the Position and the history's top key agree with
// what the board and the king squares give, else the first disagreement.
// The text lasts until the next check that fails.
const char* positionMismatch();
// "" when the two records are equal field by field, else the first field that differs.
const char* positionDifference(const Position& a, const Position& b);

// Builds that keep assertions assert this after every make and unmake. While
// positionChecks is set, as the tests and the position fuzz targets set it,
// it runs positionMismatch() and, when that finds a fault, writes it to
// standard error and returns false.
extern bool positionChecks;
bool positionHolds(const char* after);
