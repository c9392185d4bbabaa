// What the engine shows of a search through its pipes: each completed depth
// as either protocol reports it, and the move it then plays.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

// One completed depth as either protocol shows it.
struct Report {
    int depth = 0;
    bool mate = false;
    int score = 0;  // moves to mate, negative when mated; centipawns otherwise
    std::string firstMove;
    std::vector<std::string> line;  // every move shown, the first one included
};

// "info depth D score mate N|cp X ... pv MOVES".
inline bool parseInfo(const std::string& line, Report& r) {
    std::istringstream words(line);
    std::string word, kind;
    if (!(words >> word) || word != "info")
        return false;
    bool scored = false;
    r.line.clear();
    while (words >> word) {
        if (word == "depth")
            words >> r.depth;
        else if (word == "score" && words >> kind >> r.score)
            scored = true, r.mate = kind == "mate";
        else if (word == "pv")
            for (std::string move; words >> move;)
                r.line.push_back(move);
    }
    r.firstMove = r.line.empty() ? "" : r.line[0];
    return scored;
}

// "D S T N MOVES", mates as 100000 + N and -100000 - N.
inline bool parseThinking(const std::string& line, Report& r) {
    std::istringstream words(line);
    long score, time, nodes;
    if (!(words >> r.depth >> score >> time >> nodes))
        return false;
    r.line.clear();
    for (std::string move; words >> move;)
        r.line.push_back(move);
    r.firstMove = r.line.empty() ? "" : r.line[0];
    r.mate = score >= 100000 || score <= -100000;
    r.score = int(!r.mate ? score : score > 0 ? score - 100000 : score + 100000);
    return true;
}

// One search: every depth reported, and the move played ("" for none).
struct Search {
    std::vector<Report> reports;
    std::string move;
};

// Reads until the move, or a pong for a search that ends without one, and
// the reports before it.
inline Search readSearch(EngineProcess& engine, bool uci, int timeoutMs = 20000) {
    Search search;
    std::string line;
    while (engine.readLine(line, timeoutMs) && line.rfind("pong ", 0) != 0) {
        Report r;
        if (uci && line.rfind("bestmove ", 0) == 0) {
            search.move = line.substr(9);
            break;
        }
        if (!uci && line.rfind("move ", 0) == 0) {
            search.move = line.substr(5);
            break;
        }
        if (uci ? parseInfo(line, r) : parseThinking(line, r))
            search.reports.push_back(r);
    }
    return search;
}
