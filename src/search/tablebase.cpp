// Gaviota endgame tables through their library: the folders and the cache,
// the position in the library's form, the root's move by distance to mate and
// the tree's win/draw/loss probe. The library locks its own shared state, so
// every search thread may probe at once; loading the tables and sizing the
// cache happen only while no search runs.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "search/search.h"

#ifdef TROVIK_TABLEBASES
#include <gtb-probe.h>
#endif

int tablebaseMaterialLimit = -1;

namespace {

std::atomic<uint64_t> probes;
std::atomic<uint64_t> hits;
int tableMen = 0;  // the most men of a position the loaded tables cover

}  // namespace

void resetTablebaseCounts() {
    probes.store(0, std::memory_order_relaxed);
    hits.store(0, std::memory_order_relaxed);
}

TablebaseCounts tablebaseCounts() {
    return {probes.load(std::memory_order_relaxed), hits.load(std::memory_order_relaxed)};
}

void logTablebaseCounts() {
    if (tableMen == 0)
        return;
    const TablebaseCounts counts = tablebaseCounts();
    logEntry("-TB: probes ", counts.probes, " hits ", counts.hits);
}

int tablebaseMen() { return tableMen; }

#ifdef TROVIK_TABLEBASES

namespace {

const char** pathList = nullptr;  // the library reads it until it is done
size_t cacheBytes = size_t(DefaultTablebaseCacheMb) << 20;
// The win/draw/loss cache's share of the cache, in 128ths: the tree's probes
// are many, the root's few.
constexpr int WdlFraction = 96;

// The compression scheme that a table file's name gives, or -1.
int schemeOfFile(const std::string& name) {
    const size_t dot = name.rfind(".gtb");
    if (dot == std::string::npos)
        return -1;
    const std::string rest = name.substr(dot + 4);
    if (rest.empty())
        return tb_UNCOMPRESSED;
    if (rest.size() == 4 && rest.compare(0, 3, ".cp") == 0 && rest[3] >= '1' && rest[3] <= '4')
        return tb_CP1 + (rest[3] - '1');
    return -1;
}

// The schemes of the table files in the folder, one bit each; its subfolders are not searched.
unsigned schemesIn(const std::string& folder) {
    std::error_code error;
    unsigned schemes = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const int scheme = schemeOfFile(it->path().filename().string());
        if (scheme >= 0 && it->is_regular_file(error))
            schemes |= 1u << scheme;
    }
    return schemes;
}

const char* SchemeNames[] = {".gtb", ".gtb.cp1", ".gtb.cp2", ".gtb.cp3", ".gtb.cp4"};

void unloadTables() {
    if (tb_is_initialized()) {
        tbcache_done();
        tb_done();
    }
    if (pathList)
        pathList = tbpaths_done(pathList);
    tableMen = 0;
    tablebaseMaterialLimit = -1;
}

// The library's lists: squares from a1 = 0, each side's king first, each
// list ended by its terminator.
struct TablePosition {
    unsigned stm, epsq, castles;
    unsigned whiteSquares[8], blackSquares[8];
    unsigned char whitePieces[8], blackPieces[8];
};

constexpr unsigned char TablePiece[] = {tb_NOPIECE, tb_PAWN, tb_KNIGHT, tb_BISHOP, tb_ROOK, tb_QUEEN};

// The board counts a8 as 0, the library a1.
constexpr unsigned tableSquare(int square) { return unsigned(square ^ 56); }

// Only for positions of at most tableMen men, and no castling rights.
void toTablePosition(TablePosition& t) {
    t.stm = pos.sideToMove == White ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    t.epsq = pos.epSquare ? tableSquare(pos.epSquare) : unsigned(tb_NOSQUARE);
    t.castles = tb_NOCASTLE;
    int count[2] = {1, 1};
    unsigned* squares[2] = {t.blackSquares, t.whiteSquares};
    unsigned char* pieces[2] = {t.blackPieces, t.whitePieces};
    for (int colour = Black; colour <= White; ++colour) {
        squares[colour][0] = tableSquare(pos.kingSquare[colour]);
        pieces[colour][0] = tb_KING;
    }
    for (Bitboard men = pos.occupied; men;) {
        const Square s = popLowest(men);
        const PieceCode piece = pos.board[s];
        if (piece == NoPiece)
            continue;
        const int colour = piece & 1;  // white pieces are odd
        squares[colour][count[colour]] = tableSquare(s);
        pieces[colour][count[colour]++] = TablePiece[pieceType(piece)];
    }
    for (int colour = Black; colour <= White; ++colour) {
        squares[colour][count[colour]] = tb_NOSQUARE;
        pieces[colour][count[colour]] = tb_NOPIECE;
    }
}

bool coveredByTables() { return (pos.castling & RightsAndPending) == 0 && std::popcount(pos.occupied) <= tableMen; }

// The winner by the library's answer, as a colour, or -1 for a draw; false
// when the answer is no result.
bool winnerOf(unsigned info, int& winner) {
    switch (info) {
    case tb_DRAW: winner = -1; return true;
    case tb_WMATE: winner = White; return true;
    case tb_BMATE: winner = Black; return true;
    default: return false;
    }
}

}  // namespace

TablebaseLoad setTablebasePath(const char* paths) {
    static char fault[1024];
    fault[0] = 0;
    bool userMustAct = false;
    auto complain = [](const std::string& folder, const char* why) {
        const size_t used = std::strlen(fault);
        std::snprintf(fault + used, sizeof fault - used, "%s%s: %s", used ? "; " : "", folder.c_str(), why);
    };
    unloadTables();

    // Every folder named, blanks around it dropped, and the schemes it holds.
    std::string folders[64];
    unsigned schemes[64];
    int count = 0;
    for (const char* at = paths; *at && count < 64;) {
        const char* end = std::strchr(at, ';');
        if (!end)
            end = at + std::strlen(at);
        std::string folder(at, end);
        folder.erase(0, folder.find_first_not_of(" \t"));
        folder.erase(folder.find_last_not_of(" \t\r\n") + 1);
        if (!folder.empty()) {
            std::error_code error;
            if (!std::filesystem::is_directory(folder, error)) {
                complain(folder, "no such folder");
            } else {
                folders[count] = folder;
                schemes[count++] = schemesIn(folder);
            }
        }
        at = *end ? end + 1 : end;
    }

    // One scheme for all: the first folder with tables chooses, cp4 first.
    int scheme = -1;
    for (int i = 0; i < count && scheme < 0; ++i)
        if (schemes[i])
            scheme = 31 - std::countl_zero(schemes[i]);
    pathList = tbpaths_init();
    int usable = 0;
    for (int i = 0; i < count; ++i) {
        if (scheme >= 0 && (schemes[i] >> scheme & 1)) {
            pathList = tbpaths_add(pathList, folders[i].c_str());
            ++usable;
        } else {
            const bool otherKind = scheme >= 0 && schemes[i];
            complain(folders[i], otherKind ? "holds no tables of the first folder's kind" : "holds no tables");
            userMustAct = userMustAct || otherKind;
        }
    }

    if (usable > 0) {
        // Quiet: the library would otherwise write to the front end's channel.
        tb_init(0, scheme, pathList);
        tbcache_init(cacheBytes, WdlFraction);
        const unsigned available = tb_availability();
        tableMen = available & 16 ? 5 : available & 4 ? 4 : available & 1 ? 3 : 0;
        if (tableMen == 0) {
            unloadTables();
            if (!fault[0])
                std::snprintf(fault, sizeof fault, "%s: the library found no tables", paths);
            userMustAct = true;
        } else {
            // Every extra man a queen at most.
            tablebaseMaterialLimit = (tableMen - 2) * PieceUnits[WhiteQueen];
        }
    } else if (pathList) {
        pathList = tbpaths_done(pathList);
    }
    if (tableMen)
        logEntry("-TB: ", tableMen, "-men tables, ", SchemeNames[scheme], ", from ", paths);
    if (fault[0])
        logEntry("-TB: ", fault);
    return {fault, userMustAct};
}

void setTablebaseCache(uint32_t megabytes) {
    const size_t bytes = size_t(megabytes) << 20;
    if (bytes == cacheBytes)
        return;
    cacheBytes = bytes;
    if (tb_is_initialized())
        tbcache_restart(cacheBytes, WdlFraction);
}

bool probeTablebaseWdl(int ply, int16_t& score) {
    if (!coveredByTables())
        return false;
    probes.fetch_add(1, std::memory_order_relaxed);
    TablePosition t;
    toTablePosition(t);
    unsigned info = tb_UNKNOWN;
    int winner;
    if (!tb_probe_WDL_hard(t.stm, t.epsq, t.castles, t.whiteSquares, t.blackSquares, t.whitePieces, t.blackPieces,
                           &info) ||
        !winnerOf(info, winner))
        return false;
    hits.fetch_add(1, std::memory_order_relaxed);
    const int16_t win = int16_t(TablebaseWinScore - ply);
    score = winner < 0 ? int16_t(0) : winner == pos.sideToMove ? win : int16_t(-win);
    return true;
}

namespace {

// One legal move of a position in the tables, and where the tables put it
// for the side that makes it: the higher the better.
struct RankedMove {
    ScoredMove move;  // scored as a mate from the position, or as a draw
    int rank;
};

// Every legal move of the position (only those the search may choose, at
// the root) by the tables: the quickest win first, then wins the fifty-move
// rule would forestall, draws, losses it would forestall, the slowest loss
// last; moves of the same rank in generation order. The count, or -1 when
// the position or one of its moves is not in the tables.
int rankMoves(RankedMove* ranked, bool onlyAllowed) {
    constexpr int FiftyMoveClock = 100;
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    if (!end)
        return -1;
    const int us = pos.sideToMove;
    int count = 0;
    for (ScoredMove* m = list; m < end; ++m) {
        if (!isLegalMove(m->move) || (onlyAllowed && !rootMoveAllowed(m->move)))
            continue;
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(m->move, undo);
        const int clock = pos.historyTop->halfmoveClock;
        TablePosition t;
        toTablePosition(t);
        unsigned info = tb_UNKNOWN, plies = 0;
        probes.fetch_add(1, std::memory_order_relaxed);
        const bool found = tb_probe_hard(t.stm, t.epsq, t.castles, t.whiteSquares, t.blackSquares, t.whitePieces,
                                         t.blackPieces, &info, &plies);
        unmakeMove(m->move, undo);
        int winner;
        if (!found || !winnerOf(info, winner))
            return -1;
        hits.fetch_add(1, std::memory_order_relaxed);

        // A mate that the fifty-move rule would come first scores as a draw,
        // yet ranks next to the draws on the side of its winner: the clock may
        // still be reset on the way.
        const int toMate = 1 + int(plies);
        const bool inTime = clock + int(plies) <= FiftyMoveClock;
        int rank;
        int16_t score = 0;
        if (winner < 0) {
            rank = 1000;
        } else if (winner == us) {
            rank = (inTime ? 3000 : 2000) - toMate;
            if (inTime)
                score = int16_t(MateScore - toMate);
        } else {
            rank = (inTime ? 0 : 500) + std::min(toMate, 499);
            if (inTime)
                score = int16_t(toMate - MateScore);
        }
        ranked[count++] = {{score, m->move}, rank};
    }
    std::stable_sort(ranked, ranked + count, [](const RankedMove& a, const RankedMove& b) { return a.rank > b.rank; });
    return count;
}

bool rootInTables() {
    return tableMen != 0 && searchRoot.tables && pos.material <= tablebaseMaterialLimit && coveredByTables();
}

}  // namespace

bool tablebaseRootMove(ScoredMove& result) {
    RankedMove ranked[MaxMoves];
    if (!rootInTables() || rankMoves(ranked, false) <= 0)
        return false;
    result = ranked[0].move;
    return true;
}

int tablebaseRootMoves(ScoredMove* moves) {
    RankedMove ranked[MaxMoves];
    const int count = rootInTables() ? rankMoves(ranked, true) : -1;
    for (int i = 0; i < count; ++i)
        moves[i] = ranked[i].move;
    return count;
}

int tablebaseLine(Move* line, int most) {
    UndoBlock undo[PlyStackSize];
    most = std::min(most, PlyStackSize);
    int length = 0;
    RankedMove ranked[MaxMoves];
    while (length < most && coveredByTables() && rankMoves(ranked, false) > 0) {
        line[length] = ranked[0].move.move;
        saveUndoBlock(undo[length]);
        makeMove(line[length], undo[length]);
        ++length;
    }
    for (int i = length - 1; i >= 0; --i)
        unmakeMove(line[i], undo[i]);
    return length;
}

#else

TablebaseLoad setTablebasePath(const char*) { return {"", false}; }
void setTablebaseCache(uint32_t) {}
bool probeTablebaseWdl(int, int16_t&) { return false; }
bool tablebaseRootMove(ScoredMove&) { return false; }
int tablebaseRootMoves(ScoredMove*) { return -1; }
int tablebaseLine(Move*, int) { return 0; }

#endif
