// Setup from FEN: placement, side to move, castling rights, the en-passant
// square and the move number. The halfmove clock is kept apart, for the full
// evaluation's approach to the fifty-move draw only: no earlier position is
// known to the draw rules. The text is parsed into a scratch record, and the
// game is replaced only when it is accepted: a rejected text leaves the
// position, the history and the GameState as they were.
#include <algorithm>
#include <cstdlib>

#include "position/position.h"

namespace {

// The text's two counters.
struct FenCounters {
    uint32_t moveNumber = 1;
    uint16_t halfmoveClock = 0;
};

inline const char* skipBlanks(const char* text) {
    while (*text == ' ')
        ++text;
    return text;
}

inline int letterCode(char c) {
    for (int code = WhitePawn; code <= BlackKing; ++code)
        if (PieceLetters[code] == c)
            return code;
    return NoPiece;
}

// The start of the next blank-separated field.
const char* nextField(const char* text) {
    while (*text && *text != ' ')
        ++text;
    return skipBlanks(text);
}

// Fills the board, the kings, the side, the rights, the en-passant field's
// square (-1 without one) and the move number. Every rank holds eight
// squares; a slash may stand only between two ranks, and may be left out.
SetupFault parseFen(const char* text, Position& p, int kings[2], int& epField, FenCounters& counters) {
    text = skipBlanks(text);
    for (int s = 0; s < 64; ++text) {
        char c = *text;
        if (c == '/') {
            if (s % 8 != 0 || s == 0 || text[-1] == '/')
                return SetupFault::RankLength;
            continue;
        }
        if (c >= '1' && c <= '8') {
            if (s % 8 + (c - '0') > 8)
                return SetupFault::RankLength;
            s += c - '0';
            continue;
        }
        int code = letterCode(c);
        if (code == NoPiece)
            return (c == ' ' || c == 0) && s % 8 != 0 ? SetupFault::RankLength : SetupFault::Unreadable;
        if (code == WhiteKing || code == BlackKing) {
            int colour = code == WhiteKing ? White : Black;
            p.kingSquare[colour] = Square(s);
            ++kings[colour];
        } else {
            p.board[s] = PieceCode(code);
        }
        ++s;
    }

    text = skipBlanks(text);
    switch (*text++) {
    case 'w':
    case 'W': p.sideToMove = White; break;
    case 'b':
    case 'B': p.sideToMove = Black; break;
    default: return SetupFault::Unreadable;
    }

    text = skipBlanks(text);
    for (int i = 0; i < 4; ++i, ++text) {
        switch (*text) {
        case 'K': p.castling |= WhiteShortRight; continue;
        case 'Q': p.castling |= WhiteLongRight; continue;
        case 'k': p.castling |= BlackShortRight; continue;
        case 'q': p.castling |= BlackLongRight; continue;
        default: break;
        }
        break;
    }

    text = nextField(text);
    if (text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8')
        epField = ('8' - text[1]) * 8 + (text[0] - 'a');

    // The halfmove clock (a missing or odd one is 0, one past the draw is
    // held at 101), then the move number (a missing or odd one is 1).
    text = nextField(text);
    long clock = std::strtol(text, nullptr, 10);
    counters.halfmoveClock = clock >= 0 && clock <= 100000 ? uint16_t(std::min(clock, 101L)) : 0;
    text = nextField(text);
    long number = std::strtol(text, nullptr, 10);
    counters.moveNumber = number >= 1 && number <= 100000 ? uint32_t(number) : 1;
    return SetupFault::None;
}

// The move generators size their lists on these limits, and the pawn code
// assumes no pawn on the first or last rank.
SetupFault playableMen(const Position& p) {
    constexpr Bitboard EdgeRanks = 0xff000000000000ffull;
    for (int colour = Black; colour <= White; ++colour) {
        int count[6] = {};
        for (int type = Pawn; type <= Queen; ++type)
            count[type] = std::popcount(p.pieces[pieceCode(type, colour)]);
        int pawns = count[Pawn];
        int men = 1 + pawns + count[Knight] + count[Bishop] + count[Rook] + count[Queen];
        int promoted = (count[Queen] > 1 ? count[Queen] - 1 : 0) + (count[Rook] > 2 ? count[Rook] - 2 : 0) +
                       (count[Bishop] > 2 ? count[Bishop] - 2 : 0) + (count[Knight] > 2 ? count[Knight] - 2 : 0);
        if (men > 16 || pawns > 8 || promoted > 8 - pawns)
            return SetupFault::TooManyMen;
        if (p.pieces[pieceCode(Pawn, colour)] & EdgeRanks)
            return SetupFault::PawnOnEdgeRank;
    }
    return SetupFault::None;
}

// Every view of the record from its board and king squares.
void layPieces(Position& p) {
    for (int s = 0; s < 64; ++s) {
        PieceCode code = p.board[s];
        if (!code)
            continue;
        p.pieces[code] |= SquareMask[s];
        p.occupiedBy[code & 1] |= SquareMask[s];
        p.hashKey ^= HashKeys[code][s];
        p.material = uint8_t(p.material + PieceUnits[code]);
    }
    for (int colour = Black; colour <= White; ++colour) {
        int s = p.kingSquare[colour];
        p.occupiedBy[colour] |= SquareMask[s];
        p.hashKey ^= HashKeys[colour == White ? WhiteKing : BlackKing][s];
    }
    p.occupied = p.occupiedBy[Black] | p.occupiedBy[White];
    for (Bitboard b = p.occupied; b;) {
        Square s = popLowest(b);
        p.occupiedFiles |= FileRotMask[s];
        p.occupiedA1H8 |= A1H8RotMask[s];
        p.occupiedA8H1 |= A8H1RotMask[s];
    }
}

// A right is kept only while its king and rook stand where castling needs them.
void dropUnusableRights(Position& p) {
    struct Need {
        uint16_t right;
        int colour;
        Square king, rookSquare;
        PieceCode rook;
    };
    constexpr Need Needs[4] = {
        {WhiteShortRight, White, E1, H1, WhiteRook},
        {WhiteLongRight, White, E1, A1, WhiteRook},
        {BlackShortRight, Black, E8, H8, BlackRook},
        {BlackLongRight, Black, E8, A8, BlackRook},
    };
    for (const Need& need : Needs)
        if (p.kingSquare[need.colour] != need.king || p.board[need.rookSquare] != need.rook)
            p.castling &= uint16_t(~need.right);
}

// The en-passant square is kept only when the side to move can take onto it:
// the pawn that stepped two squares stands in front of it, the squares it
// crossed are empty, and a pawn of the side to move stands beside it.
template <Colour Us> void keepCapturableEnPassant(Position& p, int square) {
    using S = Side<Us>;
    // A double step of the opponent's skips a square of its third rank.
    if (square < 0 || !(bitOf(square) & Side<Them<Us>>::ThirdRank))
        return;
    int stepped = square + S::Behind, origin = square - S::Behind;
    PieceCode ours = S::OwnPawn, theirs = S::EnemyPawn;
    if (p.board[stepped] != theirs || (p.occupied & (SquareMask[square] | SquareMask[origin])))
        return;
    bool beside =
        (fileOf(stepped) > 0 && p.board[stepped - 1] == ours) || (fileOf(stepped) < 7 && p.board[stepped + 1] == ours);
    if (!beside)
        return;
    p.epSquare = uint8_t(square);
    p.hashKey ^= HashKeys[0][square];
}

constexpr void (*KeepCapturableEnPassant[2])(Position&, int) = {keepCapturableEnPassant<Black>,
                                                                keepCapturableEnPassant<White>};

// The position the text describes, in the candidate, and what refuses it.
SetupFault readPosition(const char* text, Position& candidate, FenCounters& counters) {
    candidate = Position{};
    candidate.kingSquare[Black] = candidate.kingSquare[White] = NoKing;
    int kings[2] = {0, 0};
    int epField = -1;
    if (SetupFault fault = parseFen(text, candidate, kings, epField, counters); fault != SetupFault::None)
        return fault;
    if (kings[Black] != 1 || kings[White] != 1)
        return SetupFault::Kings;
    layPieces(candidate);
    if (SetupFault fault = playableMen(candidate); fault != SetupFault::None)
        return fault;
    dropUnusableRights(candidate);
    KeepCapturableEnPassant[candidate.sideToMove](candidate, epField);

    // The side not to move must not be in check: ask with the candidate in
    // place, then put the old position back.
    Position previous = pos;
    pos = candidate;
    bool inCheck = isAttacked(pos.kingSquare[pos.sideToMove ^ 1], pos.sideToMove);
    pos = previous;
    return inCheck ? SetupFault::SideNotToMoveInCheck : SetupFault::None;
}

}  // namespace

SetupFault setupFault(const char* text) {
    Position candidate;
    FenCounters counters;
    return readPosition(text, candidate, counters);
}

bool setupPosition(const char* text) {
    Position candidate;
    FenCounters counters;
    if (readPosition(text, candidate, counters) != SetupFault::None)
        return false;
    pos = candidate;

    // The whole history: a search line above the game's top leaves moves there.
    std::fill(pos.history, pos.history + HistorySize, HistoryEntry{});
    pos.historyTop = pos.history;
    pos.history[0].key = pos.hashKey;
    pos.rightsAtSetup = pos.castling & AllRights;
    pos.clockAtSetup = counters.halfmoveClock;
    refreshGameState();
    gameState.moveNumber = counters.moveNumber;
    return true;
}
