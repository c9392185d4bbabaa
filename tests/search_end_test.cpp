// How searches end, through the pipes of either protocol: every search shows
// at least one line, the last naming the move it plays, and a search whose
// result more depth cannot change ends by itself, except in analysis.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"
#include "search_reports.h"

namespace {

const char* const Opening = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";

// The commands of each protocol that set a position up, search it to a
// depth (with the clock far from the limit, so that a slow sanitized build
// still reaches it), and search it with no time at all.
struct Protocol {
    const char* name;
    bool uci;
    std::string start;
    std::string (*setUp)(const std::string& fen);
    std::string toDepth;
    std::string takeBack;  // the move that search played, where the protocol plays it
    std::string noTime;
};

const Protocol Protocols[] = {
    {"uci", true, "uci\n", [](const std::string& fen) { return "position fen " + fen + "\n"; }, "go depth 6\n", "",
     "go wtime 1 btime 1\n"},
    {"xboard", false, "xboard\nprotover 2\npost\n", [](const std::string& fen) { return "setboard " + fen + "\n"; },
     "level 40 60 0\ntime 360000\notim 360000\nsd 6\ngo\n", "force\nundo\nsd 99\n",
     "level 40 0:01 0\ntime 1\notim 1\ngo\n"},
};

}  // namespace

// A search stopped the moment it starts, and one whose first depth comes
// from the table (the same position searched before) and is cut short:
// each still shows a line, and the last one starts with the move played.
TEST(SearchEnd, EverySearchShowsTheMoveItPlays) {
    for (const Protocol& p : Protocols) {
        for (bool searchedBefore : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (searchedBefore ? ", searched before" : ", no time"));
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            engine.send(p.start + p.setUp(Opening));
            if (searchedBefore) {
                engine.send(p.toDepth);
                ASSERT_FALSE(readSearch(engine, p.uci).move.empty());
                engine.send(p.takeBack);
            }
            engine.send(p.noTime);
            const Search search = readSearch(engine, p.uci);
            EXPECT_TRUE(legalAfter(Opening, "", search.move)) << search.move;
            ASSERT_FALSE(search.reports.empty());
            EXPECT_EQ(search.reports.back().firstMove, search.move);
            if (searchedBefore) {
                EXPECT_GE(search.reports.back().depth, 6);  // the table's result
            }
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
        }
    }
}

// With time to spare, a position whose result more depth cannot change is
// searched once: bare kings, a stalemate, a checkmate, a mate in one.
TEST(SearchEnd, SettledResultsEndTheSearch) {
    struct Case {
        const char* fen;
        const char* move;  // the one played, "" for none
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - -", nullptr},  // any move, or under xboard the draw claimed
        {"k7/2Q5/1K6/8/8/8/8/8 b - -", ""},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", ""},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8"},
    };
    for (const Protocol& p : Protocols) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.fen);
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            engine.send(p.start + p.setUp(c.fen));
            engine.send(p.uci ? "go wtime 200000 btime 200000\n"
                              : "level 40 5 0\ntime 20000\notim 20000\ngo\nping 1\n");
            const Clock::time_point start = Clock::now();
            const Search search = readSearch(engine, p.uci);
            EXPECT_LT(millisecondsSince(start), 1000 + SanitizerSlackMs);
            ASSERT_EQ(search.reports.size(), 1u);
            if (c.move) {
                EXPECT_EQ(search.move, p.uci && !*c.move ? "0000" : c.move);
            }
            if (!search.move.empty() && search.move != "0000") {
                EXPECT_EQ(search.reports.back().firstMove, search.move);
            }
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
        }
    }
}

// An infinite search keeps its move until told to stop, even when its
// result is settled at once, or the position was refused and the move is
// the null move.
TEST(SearchEnd, InfiniteSearchWaitsForStop) {
    for (const char* fen : {"8/8/4k3/8/8/3K4/8/8 w - -", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", "8/8/8 w - -"}) {
        SCOPED_TRACE(fen);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send(std::string("uci\nposition fen ") + fen + "\ngo infinite\n");
        std::string line, output;
        while (engine.readLine(line, 300))
            output += line + "\n";
        EXPECT_EQ(output.find("bestmove"), std::string::npos) << output;
        engine.send("stop\n");
        ASSERT_TRUE(engine.readUntil("bestmove ", line)) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
    }
}
