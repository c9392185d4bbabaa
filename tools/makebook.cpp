// makebook: compiles opening lines written in standard algebraic notation into
// the engine's book file (its format is described in src/book/book.h). One
// line per row from the start position; move numbers, check marks and '!'/'?'
// are allowed, '#' starts a comment. Every move must be legal for the engine's
// own generator, or nothing is written.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/tools.h"

// Turns rows of move text into a binary book by playing them on the engine's global board.
// runMakebook sets up the start position once; for each row playLine cuts out the words, findMove
// parses a word with parseSan and picks the legal move that matches accepts, and the move is made
// so that the next word is read in the new position. takeBack then unwinds the row, because the
// next one starts from the same board. writeBook runs last, after the rows have passed and the
// table has been filled to look for lost positions.
struct SanMove {
    int type = Pawn;
    int fromFile = -1;
    int fromRow = -1;
    int to = -1;
    int promotion = -1;  // the promotion kind's low bits: 0 queen, 1 knight, 2 rook, 3 bishop
    int castle = 0;      // 1 short, 2 long
    bool capture = false;
    bool check = false;
};

static int pieceTypeOfLetter(char c) {
    switch (c) {
    case 'K': return King;
    case 'Q': return Queen;
    case 'R': return Rook;
    case 'B': return Bishop;
    case 'N': return Knight;
    default: return -1;
    }
}

static int promotionOfLetter(char c) {
    switch (c) {
    case 'Q': return 0;
    case 'N': return 1;
    case 'R': return 2;
    case 'B': return 3;
    default: return -1;
    }
}

static bool isFile(char c) { return c >= 'a' && c <= 'h'; }
static bool isRank(char c) { return c >= '1' && c <= '8'; }

// Works inward from both ends: marks, piece letter, promotion and target square are cut off, and
// what is left between them must be a from-file, a from-rank or both in that order. The caller
// passes a fresh SanMove, since fields the text does not give keep their defaults.
static bool parseSan(std::string text, SanMove& san) {
    while (!text.empty() && (text.back() == '!' || text.back() == '?'))
        text.pop_back();
    if (!text.empty() && (text.back() == '+' || text.back() == '#')) {
        san.check = true;
        text.pop_back();
    }
    if (text == "O-O" || text == "0-0") {
        san.castle = 1;
        return true;
    }
    if (text == "O-O-O" || text == "0-0-0") {
        san.castle = 2;
        return true;
    }
    size_t begin = 0;
    if (!text.empty() && pieceTypeOfLetter(text[0]) >= 0) {
        san.type = pieceTypeOfLetter(text[0]);
        begin = 1;
    }
    size_t end = text.size();
    if (san.type == Pawn && end >= 2 && promotionOfLetter(text[end - 1]) >= 0) {
        san.promotion = promotionOfLetter(text[end - 1]);
        end -= text[end - 2] == '=' ? 2 : 1;
    }
    if (end < begin + 2 || !isFile(text[end - 2]) || !isRank(text[end - 1]))
        return false;
    // Squares count from a8 = 0 along the rows to h1 = 63: "e4" gives 8 * 4 + 4 = 36.
    san.to = 8 * ('8' - text[end - 1]) + (text[end - 2] - 'a');
    end -= 2;
    if (end > begin && text[end - 1] == 'x') {
        san.capture = true;
        --end;
    }
    for (size_t i = begin; i < end; ++i) {
        if (isFile(text[i]) && san.fromFile < 0 && san.fromRow < 0)
            san.fromFile = text[i] - 'a';
        else if (isRank(text[i]) && san.fromRow < 0)
            san.fromRow = '8' - text[i];
        else
            return false;
    }
    // A pawn names its file only when it captures.
    if (san.type == Pawn && (san.fromRow >= 0 || (san.fromFile >= 0) != san.capture))
        return false;
    return true;
}

static bool matches(const SanMove& san, Move move) {
    const int kind = moveKind(move);
    // Castling matches by side alone, so a king move written "Kg1" never stands for it.
    if (isCastling(move))
        return san.castle == (kind == CastleWhiteShort || kind == CastleBlackShort ? 1 : 2);
    if (san.castle)
        return false;
    const int from = moveFrom(move);
    // A zero on the from square is taken as the king. The board must still be the one before the
    // move.
    const int type = pos.board[from] ? pieceType(pos.board[from]) : King;
    const bool capture = kind == Capture || kind == EnPassant || kind >= CapturePromoQueen;
    // A from-file or from-row of -1 fits any square, but a promotion must name its piece: "e8"
    // alone leaves -1, which never equals kind & 3.
    return type == san.type && moveTo(move) == san.to && capture == san.capture &&
           (san.fromFile < 0 || fileOf(from) == san.fromFile) && (san.fromRow < 0 || rowOf(from) == san.fromRow) &&
           (isPromotion(move) ? (kind & 3) == san.promotion : san.promotion < 0);
}

// Finds the one legal move the text names in the current position.
static Move findMove(const std::string& text, std::string& error) {
    SanMove san;
    if (!parseSan(text, san)) {
        error = "cannot read the move '" + text + "'";
        return 0;
    }
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    if (!end) {
        error = "the position before '" + text + "' is not legal";
        return 0;
    }
    std::vector<Move> candidates;
    for (ScoredMove* m = moves; m < end; ++m)
        if (matches(san, m->move))
            candidates.push_back(m->move);
    Move found = 0;
    int legal = 0;
    for (Move move : candidates) {
        // Ambiguity is counted after the legality test: with two knights aiming at d2 and one of
        // them pinned, "Nd2" has two candidates but one legal move, and is accepted.
        if (isLegalMove(move)) {
            found = move;
            ++legal;
        }
    }
    if (legal == 0)
        error = "'" + text + "' is not a legal move here";
    else if (legal > 1)
        error = "'" + text + "' is ambiguous";
    return legal == 1 ? found : 0;
}

// A move made on the board, its text and what it takes to unmake it.
struct PlayedMove {
    Move move;
    std::string text;
    UndoBlock undo;
};

// A line of the book and the source row it came from.
struct BookLine {
    int row;
    std::vector<Move> moves;
    std::vector<std::string> texts;
};

// Plays the words of one source row; the moves stay on the board for the
// caller to take back.
static bool playLine(std::istringstream& words, std::vector<PlayedMove>& line, std::string& error) {
    std::string word;
    while (words >> word) {
        size_t digits = 0;
        while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits])))
            ++digits;
        // "1.e4" becomes "e4" and "1..." vanishes, but "0-0" has no dot after its digit and stays
        // a castling move.
        if (digits > 0 && digits < word.size() && word[digits] == '.') {
            while (digits < word.size() && word[digits] == '.')
                ++digits;
            word.erase(0, digits);
            if (word.empty())
                continue;
        }
        // Tested before the move is added, so a line never outgrows the MaxBookLine undo blocks in
        // warnOfPositionsWithoutEntry.
        if (line.size() == MaxBookLine) {
            error = "the line is longer than " + std::to_string(MaxBookLine) + " moves";
            return false;
        }
        Move move = findMove(word, error);
        if (!move)
            return false;
        // Recorded before it is made, so that takeBack also undoes a move refused below for its
        // check mark.
        line.push_back({move, word, {}});
        saveUndoBlock(line.back().undo);
        makeMove(move, line.back().undo);
        // A mark without check and a check without a mark both end the row. '#' counts the same as
        // '+'; mate itself is not tested.
        const bool marked = word.find_first_of("+#") != std::string::npos;
        if (marked != isInCheck()) {
            error = "'" + word + (marked ? "' gives no check" : "' gives check without saying so");
            return false;
        }
    }
    return true;
}

// Last move first, since each undo block belongs to the position its move was made in. An empty
// line leaves the board alone.
static void takeBack(const std::vector<PlayedMove>& line) {
    for (size_t i = line.size(); i-- > 0;)
        unmakeMove(line[i].move, line[i].undo);
}

// Writes to a scratch file beside the book and renames it when complete, so a failed write leaves
// an existing book as it was. The layout is the line count as text and a newline, then per line
// one byte for the number of moves and two bytes for each move.
static bool writeBook(const char* fileName, const std::vector<BookLine>& lines) {
    const std::string scratch = std::string(fileName) + ".part";
    std::FILE* file = std::fopen(scratch.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fprintf(file, "%zu\n", lines.size()) > 0;
    for (const BookLine& line : lines) {
        written = written && std::fputc(int(line.moves.size()), file) != EOF;
        for (Move move : line.moves) {
            // Low byte first on any machine: 0x1234 is written as 34 12.
            const unsigned char bytes[2] = {static_cast<unsigned char>(move & 0xff),
                                            static_cast<unsigned char>(move >> 8)};
            written = written && std::fwrite(bytes, 1, 2, file) == 2;
        }
    }
    // fclose stands first so that the file is closed even after a failed write; it can also report
    // an error in flushing buffered bytes.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(scratch.c_str(), fileName) != 0) {
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

// A bucket of the table holds two book positions; a third has no entry, and
// the engine searches where the book would have answered. Which of them goes
// without depends on the line the engine draws last, so this is a warning,
// not a refusal.
static void warnOfPositionsWithoutEntry(const char* source, const std::vector<BookLine>& lines) {
    // Starts from a cleared table, so that the book entries found below come from these lines. The
    // board must be at the start position.
    clearHashTable();
    for (const BookLine& line : lines)
        storeBookLine(line.moves.data(), int(line.moves.size()));
    std::set<std::pair<int, uint64_t>> reported;
    ScoredMove list[MaxMoves];
    UndoBlock undo[MaxBookLine];
    for (const BookLine& line : lines) {
        for (size_t i = 0; i < line.moves.size(); ++i) {
            generateMoves[pos.sideToMove](list);
            HashEntry entry;
            // Index 3 prints as "2...", Black's second move: 3 / 2 + 1 is 2, and 3 is odd.
            if ((!probeHash(entry) || !isBookEntry(entry)) && reported.insert({pos.sideToMove, pos.hashKey}).second)
                std::fprintf(stderr,
                             "%s:%d: warning: the position before %zu%s %s has no book entry: two other book "
                             "positions fill its table bucket\n",
                             source, line.row, i / 2 + 1, i % 2 ? "..." : ".", line.texts[i].c_str());
            saveUndoBlock(undo[i]);
            makeMove(line.moves[i], undo[i]);
        }
        for (size_t i = line.moves.size(); i-- > 0;)
            unmakeMove(line.moves[i], undo[i]);
    }
}

int runMakebook(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trovik-tools makebook <source> <book>\n");
        return 2;
    }
    std::ifstream source(argv[0]);
    if (!source) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[0]);
        return 1;
    }
    if (!setupPosition(StartFen)) {
        std::fprintf(stderr, "makebook: the start position cannot be set up\n");
        return 1;
    }

    std::vector<BookLine> lines;
    std::string row;
    for (int number = 1; std::getline(source, row); ++number) {
        // A '#' opens a comment at the row's start or after white space, so the mate mark in
        // "Qh7#" survives.
        const size_t comment = row.find('#');
        if (comment != std::string::npos &&
            (comment == 0 || std::isspace(static_cast<unsigned char>(row[comment - 1]))))
            row.erase(comment);
        std::istringstream words(row);
        std::vector<PlayedMove> line;
        std::string error;
        const bool played = playLine(words, line, error);
        // Runs before the result is looked at, because a refused row still has its earlier moves
        // on the board.
        takeBack(line);
        if (!played) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[0], number, error.c_str());
            return 1;
        }
        if (!line.empty()) {
            lines.push_back({number, {}, {}});
            for (const PlayedMove& made : line) {
                lines.back().moves.push_back(made.move);
                lines.back().texts.push_back(made.text);
            }
        }
        // The next row is played from this same board without another setup, so one bad unmake
        // would carry over into the lines after it.
        if (pos.hashKey != startPositionKey()) {
            std::fprintf(stderr, "%s:%d: the line did not return to the start position\n", argv[0], number);
            return 1;
        }
    }
    if (lines.empty()) {
        std::fprintf(stderr, "%s: no lines\n", argv[0]);
        return 1;
    }
    warnOfPositionsWithoutEntry(argv[0], lines);
    if (!writeBook(argv[1], lines)) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("%zu lines written to %s\n", lines.size(), argv[1]);
    return 0;
}
