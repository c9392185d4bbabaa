// Shared by the move generation tests: setup with the FEN's en-passant field,
// readable move lists, the reference positions and a walk over their trees.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"

// The reference positions' en-passant fields matter to their counts; setup
// keeps them where a capture is possible, which is where they count.
inline bool setUpFen(const std::string& fen) { return setupPosition(fen.c_str()); }

inline std::string squareText(int s) { return {char('a' + fileOf(s)), char('8' - rowOf(s))}; }

// Coordinate text with the kind where the squares do not show it:
// "x" capture, "ep" en passant, "O" castling, the piece letter of a promotion.
inline std::string moveText(Move move) {
    static const char* const Tags[16] = {"",   "x",  "ep", "?",  "q", "n", "r", "b",
                                         "xq", "xn", "xr", "xb", "O", "O", "O", "O"};
    return squareText(moveFrom(move)).append(squareText(moveTo(move))).append(Tags[moveKind(move)]);
}

// "g1h3 -27986, g1f3 -27972, ..." in list order; "null" for the null result.
inline std::string listText(const ScoredMove* begin, const ScoredMove* end) {
    if (!end)
        return "null";
    std::string text;
    for (const ScoredMove* m = begin; m < end; ++m)
        text.append(text.empty() ? "" : ", ").append(moveText(m->move)).append(" ").append(std::to_string(m->score));
    return text;
}

// The moves alone, for lists whose quiet scores come from the tables.
inline std::string movesText(const ScoredMove* begin, const ScoredMove* end) {
    if (!end)
        return "null";
    std::string text;
    for (const ScoredMove* m = begin; m < end; ++m)
        text.append(text.empty() ? "" : " ").append(moveText(m->move));
    return text;
}

struct ReferencePosition {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // depth, leaf count
};

inline std::vector<ReferencePosition> referencePositions() {
    std::vector<ReferencePosition> positions;
    std::ifstream file(std::string(TROVIK_TEST_DATA) + "/perft.epd");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream parts(line);
        ReferencePosition position;
        std::getline(parts, position.fen, ';');
        std::string count;
        while (std::getline(parts, count, ';')) {
            int depth;
            unsigned long long leaves;
            if (std::sscanf(count.c_str(), " D%d %llu", &depth, &leaves) == 2)
                position.counts.push_back({depth, leaves});
        }
        positions.push_back(position);
    }
    return positions;
}

// Calls visit(move) after every pseudo-legal move made in the tree of the
// given depth, then goes deeper from the positions that are legal; before(move),
// when given, is called in the position the move is made from.
inline void walkTree(int depth, const std::function<void(Move)>& visit, const std::function<void(Move)>& before = {}) {
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    if (!end || depth == 0)
        return;
    UndoBlock undo;
    saveUndoBlock(undo);
    for (ScoredMove* m = moves; m < end; ++m) {
        if (before)
            before(m->move);
        makeMove(m->move, undo);
        visit(m->move);
        walkTree(depth - 1, visit, before);
        unmakeMove(m->move, undo);
    }
}
