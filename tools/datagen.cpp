// datagen: games of the engine against itself at a fixed number of nodes a
// move, for the tuner. Each game opens with a few random moves, kept when a
// shallow search finds the position roughly level, and every quiet position
// of it (not in check, the move chosen not a capture or promotion) is
// written with the game's result, one a line: "FEN | RESULT", the result 1,
// 0.5 or 0 for White.
//
// The workers are processes: each has its own table, and a game depends only
// on the seed and its number, so the file is the same for any number of
// workers. Worker w plays games w, w + N, ... into a part file of its own,
// which the first process merges in game order.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

struct Settings {
    long games = 100;
    long nodes = 5000;
    long workers = 2;
    uint64_t seed = 1;
    long randomPlies = 8;
    const char* file = nullptr;
};

// Random numbers of a game, from the seed and the game's number.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// The opening's level: a shallow search's score within this much of equal.
constexpr int LevelMargin = 100;
constexpr uint32_t LevelDepth = 6;
// A game that runs this long is a draw; one whose score stays this far
// beyond equal for as many plies is won.
constexpr int MaxGamePlies = 400;
constexpr int WinScore = 1500;
constexpr int WinPlies = 6;
// Scores at or beyond it are mates or close to one: such positions teach
// the evaluation nothing.
constexpr int RecordLimit = 2000;

int legalMoves(Move* moves) {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    int count = 0;
    for (ScoredMove* m = list; end && m < end; ++m)
        if (isLegalMove(m->move))
            moves[count++] = m->move;
    return count;
}

ScoredMove search(uint32_t depth, uint64_t nodes) {
    searchRoot.depthLimit = depth;
    searchRoot.nodeLimit = nodes;
    setRootBoard();
    iterativeDeepening();
    advanceSearchAge();
    return searchResult();
}

// The random opening: true when it left a level position with moves to play.
bool openGame(Random& random, long plies) {
    newGame(StartFen, false);
    clearKillersAndHistory();
    for (long i = 0; i < plies; ++i) {
        Move moves[MaxMoves];
        const int count = legalMoves(moves);
        if (count == 0)
            return false;
        playGameMove(moves[random.next() % uint64_t(count)]);
    }
    if (legalMoveCount() == 0 || isDraw(2))
        return false;
    const ScoredMove level = search(LevelDepth, UINT64_MAX);
    return level.score >= -LevelMargin && level.score <= LevelMargin;
}

// Plays game `index` and writes its block: "game INDEX COUNT", then COUNT lines.
void playGame(const Settings& settings, long index, std::FILE* out) {
    Random random{settings.seed * 0xD1B54A32D192ED03ull ^ uint64_t(index)};
    while (!openGame(random, settings.randomPlies)) {
    }
    // Nothing the search learnt before the game is left to steer it.
    clearTableForNewGame();
    clearKillersAndHistory();
    std::vector<std::string> positions;
    double result = 0.5;  // for White
    int winning = 0;      // plies in a row beyond WinScore, positive for White
    for (int ply = 0; ply < MaxGamePlies; ++ply) {
        const bool inCheck = isInCheck();
        if (legalMoveCount() == 0) {
            result = !inCheck ? 0.5 : pos.sideToMove == White ? 0.0 : 1.0;
            break;
        }
        if (isDraw(2))
            break;
        const ScoredMove best = search(MaxDepth, uint64_t(settings.nodes));
        const int white = pos.sideToMove == White ? best.score : -best.score;
        winning = white >= WinScore ? std::max(winning, 0) + 1 : white <= -WinScore ? std::min(winning, 0) - 1 : 0;
        if (winning >= WinPlies || winning <= -WinPlies) {
            result = winning > 0 ? 1.0 : 0.0;
            break;
        }
        const int kind = moveKind(best.move);
        if (!inCheck && (kind == Quiet || isCastling(best.move)) && best.score > -RecordLimit &&
            best.score < RecordLimit) {
            char fen[96];
            writeFen(fen);
            positions.emplace_back(fen);
        }
        playGameMove(best.move);
    }
    std::fprintf(out, "game %ld %zu\n", index, positions.size());
    const char* text = result == 1.0 ? "1" : result == 0.0 ? "0" : "0.5";
    for (const std::string& fen : positions)
        std::fprintf(out, "%s | %s\n", fen.c_str(), text);
}

std::string partName(const Settings& settings, long worker) {
    return std::string(settings.file) + ".part" + std::to_string(worker);
}

int runWorker(const Settings& settings, long worker) {
    std::FILE* out = std::fopen(partName(settings, worker).c_str(), "w");
    if (!out)
        return 1;
    for (long index = worker; index < settings.games; index += settings.workers)
        playGame(settings, index, out);
    return std::fclose(out) == 0 ? 0 : 1;
}

// Copies the games of the part files into the file in game order.
bool mergeParts(const Settings& settings, long& written) {
    std::vector<std::FILE*> parts;
    for (long w = 0; w < settings.workers; ++w)
        parts.push_back(std::fopen(partName(settings, w).c_str(), "r"));
    std::FILE* out = std::fopen(settings.file, "w");
    bool ok = out != nullptr;
    written = 0;
    char line[256];
    for (long index = 0; ok && index < settings.games; ++index) {
        std::FILE* part = parts[size_t(index % settings.workers)];
        long game;
        size_t count;
        ok = part && std::fgets(line, sizeof line, part) && std::sscanf(line, "game %ld %zu", &game, &count) == 2 &&
             game == index;
        for (size_t i = 0; ok && i < count; ++i) {
            ok = std::fgets(line, sizeof line, part) != nullptr;
            if (ok)
                std::fputs(line, out);
        }
        written += long(count);
    }
    for (std::FILE* part : parts)
        if (part)
            std::fclose(part);
    for (long w = 0; w < settings.workers; ++w)
        std::remove(partName(settings, w).c_str());
    return out && std::fclose(out) == 0 && ok;
}

int usage() {
    std::printf(
        "usage: trovik-tools datagen [-g GAMES] [-n NODES] [-w WORKERS] [-s SEED] [-r PLIES] [-f] FILE\n"
        "  -g games (100), -n nodes a move (5000), -w worker processes (2), -s seed (1),\n"
        "  -r random opening plies (8), -f the full evaluation plays; Selective search is on\n");
    return 2;
}

bool readLong(const char* text, long min, long& value) {
    char* end;
    value = std::strtol(text, &end, 10);
    return end != text && !*end && value >= min;
}

}  // namespace

int runDatagen(int argc, char** argv) {
    Settings settings;
    for (int i = 0; i < argc; ++i) {
        const char* flag = argv[i];
        long value = 0;
        if (std::strcmp(flag, "-f") == 0) {
            fullEvaluation = true;
            continue;
        }
        if (flag[0] != '-') {
            if (settings.file || i != argc - 1)
                return usage();
            settings.file = flag;
            continue;
        }
        if (i + 1 >= argc || !readLong(argv[i + 1], 0, value))
            return usage();
        ++i;
        switch (flag[1] && !flag[2] ? flag[1] : 0) {
        case 'g': settings.games = value; break;
        case 'n': settings.nodes = std::max(value, 1L); break;
        case 'w': settings.workers = std::max(value, 1L); break;
        case 's': settings.seed = uint64_t(value); break;
        case 'r': settings.randomPlies = value; break;
        default: return usage();
        }
    }
    if (!settings.file)
        return usage();
    searchRoot.selective = true;
    setSearchThreads(1);
    std::fflush(stdout);
    std::vector<pid_t> children;
    for (long w = 0; w < settings.workers; ++w) {
        const pid_t child = fork();
        if (child == 0)
            _exit(runWorker(settings, w));
        if (child < 0)
            return 1;
        children.push_back(child);
    }
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    long written = 0;
    ok = mergeParts(settings, written) && ok;
    std::printf("%ld games, %ld positions written to %s\n", settings.games, written, settings.file);
    return ok ? 0 : 1;
}
