// Coordinate notation and the FEN writer. The parser and the writer read the
// GameState, which stays still while the search thread moves the Position.
#include "position/position.h"

namespace {

inline char* writeSquare(char* out, int s) {
    *out++ = char('a' + fileOf(s));
    *out++ = char('8' - rowOf(s));
    return out;
}

// -1 unless the two characters name a square.
inline int readSquare(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8')
        return -1;
    return ('8' - text[1]) * 8 + (text[0] - 'a');
}

// The promotion kind that a letter asks for, counted from PromoQueen; -1 for
// any other letter.
inline int promotionOffset(char letter) {
    switch (letter) {
    case 'q': return 0;
    case 'n': return 1;
    case 'r': return 2;
    case 'b': return 3;
    default: return -1;
    }
}

inline bool endsWord(char c) { return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr const char* CastlingText[4] = {"e8g8", "e1g1", "e8c8", "e1c1"};
constexpr char PromotionLetter[4] = {'q', 'n', 'r', 'b'};

// The castling that a move of the colour's king from its home square stands
// for while the right is there; 0 when it is an ordinary king move.
template <Colour Us> int castlingFrom(int to, uint16_t castling) {
    using S = Side<Us>;
    if (castling & S::Pending)
        return 0;
    if (to == S::KingHome - 2 && (castling & S::LongRight))
        return S::CastleLong;
    if (to == S::KingHome + 2 && (castling & S::ShortRight))
        return S::CastleShort;
    return 0;
}

// By the square the king leaves, whichever side is to move: legality is
// decided later.
int castlingKind(int from, int to, uint16_t castling) {
    if (!(castling & RightsAndPending))
        return 0;
    if (from == Side<Black>::KingHome)
        return castlingFrom<Black>(to, castling);
    if (from == Side<White>::KingHome)
        return castlingFrom<White>(to, castling);
    return 0;
}

// The colour's rights in FEN: its king's and queen's letters. Rights frozen
// by a pending castling are no rights either.
template <Colour Us> char* writeRights(char* out, uint16_t castling) {
    using S = Side<Us>;
    if (castling & S::Pending)
        return out;
    if (castling & S::ShortRight)
        *out++ = PieceLetters[S::KingRow];
    if (castling & S::LongRight)
        *out++ = PieceLetters[pieceCode(Queen, Us)];
    return out;
}

}  // namespace

char* moveToText(char* buffer, Move move) {
    int kind = moveKind(move);
    char* out = buffer;
    if (kind >= CastleBlackShort) {
        for (const char* c = CastlingText[kind - CastleBlackShort]; *c; ++c)
            *out++ = *c;
    } else {
        out = writeSquare(out, moveFrom(move));
        out = writeSquare(out, moveTo(move));
        if (kind >= PromoQueen)
            *out++ = PromotionLetter[kind & 3];
    }
    *out = 0;
    return out;
}

Move textToMove(const char* text) {
    int from = readSquare(text);
    if (from < 0)
        return 0;
    int to = readSquare(text + 2);
    if (to < 0)
        return 0;

    if (int kind = castlingKind(from, to, gameState.castling))
        return encodeMove(from, to, kind);

    PieceCode piece = gameState.board[from];
    bool occupied = gameState.board[to] != NoPiece;
    if (piece == WhitePawn || piece == BlackPawn) {
        char fifth = text[4];
        if (!endsWord(fifth)) {
            // Only a lower-case piece letter makes a promotion; any other
            // character leaves the word unreadable rather than guessed at.
            int offset = promotionOffset(fifth);
            if (offset < 0)
                return 0;
            return encodeMove(from, to, (occupied ? CapturePromoQueen : PromoQueen) + offset);
        }
        if (gameState.epSquare && to == gameState.epSquare)
            return encodeMove(from, to, EnPassant);
    }
    return encodeMove(from, to, occupied ? Capture : Quiet);
}

void writeFen(char* buffer) {
    char* out = buffer;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            int s = row * 8 + file;
            char letter = 0;
            if (gameState.board[s])
                letter = PieceLetters[gameState.board[s]];
            else if (s == gameState.whiteKing)
                letter = 'K';
            else if (s == gameState.blackKing)
                letter = 'k';
            if (!letter) {
                ++empty;
                continue;
            }
            if (empty)
                *out++ = char('0' + empty);
            empty = 0;
            *out++ = letter;
        }
        if (empty)
            *out++ = char('0' + empty);
        if (row < 7)
            *out++ = '/';
    }

    *out++ = ' ';
    *out++ = gameState.sideToMove ? 'w' : 'b';

    *out++ = ' ';
    char* rights = out;
    out = writeRights<White>(out, gameState.castling);
    out = writeRights<Black>(out, gameState.castling);
    if (out == rights)
        *out++ = '-';

    *out++ = ' ';
    if (gameState.epSquare)
        out = writeSquare(out, gameState.epSquare);
    else
        *out++ = '-';
    *out = 0;
}
