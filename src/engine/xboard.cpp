// The xboard protocol: the handshake, the command loop, the engine's turn
// with its move and result lines, and the thinking lines of "post".
//
//   command      arguments            reply                          stops the search
//   time         T otim O             -                              no
//   otim         O                    -                              no
//   e2e4 ...     -                    "move ..." in Waiting          in analysis
//   go           -                    "move ..."                     yes
//   new          -                    -                              yes, then Waiting
//   result       rest of line         -                              yes, then Waiting
//   level        moves base inc       -                              no
//   st, sd       seconds, depth       -                              no
//   nps          nodes per second     -                              no
//   force        -                    -                              yes
//   setboard     rest of line         "tellusererror ..." if refused yes
//   white, black -                    -                              yes
//   undo, remove -                    an error when there is no move yes
//   ping         N                    "pong N"                       no
//   post, nopost -                    -                              no
//   hard, easy   -                    -                              easy ends a ponder
//   hint         -                    "Hint: ..." while pondering    no
//   analyze      -                    thinking lines                 yes, then analyses
//   .            -                    "stat01: ..." in analysis      no
//   exit         -                    -                              yes, then Force
//   exclude      MOVE | all           an error for no legal move     in analysis, which restarts
//   include      MOVE | all           an error for no legal move     in analysis, which restarts
//   eval         -                    "# " lines, the evaluation     in analysis, which restarts
//   quit         -                    -                              yes, then exit 0
//
// The engine starts as "new" leaves it. The commands down to "black" match
// any token that starts with their word ("gox" is "go"); the others match
// whole words. "option NAME=VALUE" sets one of the options that the handshake
// announces. A command's arguments end with its line, however few came: the
// next line is the next command. The words that take the rest of their line
// as arguments (accepted, rejected, name, rating, ics, option, variant,
// protover, cores, memory, egtpath) and any other word that starts a line
// consume that line, so that no argument is ever taken as a command. A word
// inside a line that is no command is logged and ignored.
//
// Without any clock from the front end ("time", "level" or "st"), "sd" asks
// for a search to that depth however long it takes; otherwise the engine
// keeps its own clock for xboard's default level until a "time" comes.
//
// After a "setboard" that is refused the engine neither moves nor takes
// moves, until "new" or a "setboard" that is accepted.
//
// With "hard" the engine ponders after each of its moves: it plays the reply
// it expects on its board and searches on without a time limit. The expected
// reply itself is a ponder hit, and the search goes on as the engine's think;
// any other move is a miss. A miss and every command but "time", "otim",
// "ping", "post", "nopost", "hard", "hint" and the ignored words stop the
// ponder first and put the board back: the command then finds the game as
// it was. The log's "-M: ponder hit", "-M: ponder miss" and "-M: ponder
// stopped" tell how each ponder ended.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

char command[TokenSize];

bool analyzing = false;

// A "setboard" was refused: the board is not the front end's.
bool positionRefused = false;

// "post" and "nopost": whether each completed iteration is shown.
std::atomic<bool> postThinking{false};

// Set while the engine ponders: the search runs on the reply it expects,
// made on the board, and the main thread reads commands meanwhile.
bool pondering = false;
char expectedText[8];

// The thinking line of a completed iteration while "post" is on: depth,
// score, centiseconds, nodes, moves. Mates show as 100000 + N for a mate in N
// moves, -100000 - N when mated in N.
void postIteration(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation) {
    constexpr int MatesShownFrom = 100000;
    if (!postThinking)
        return;
    const ShownIteration line = shownIteration(depth, selDepth, score, nodes, variation);
    int shown = line.score.value;
    if (line.score.kind == ShownScore::Mates)
        shown = MatesShownFrom + line.score.value;
    else if (line.score.kind == ShownScore::Mated)
        shown = -MatesShownFrom - line.score.value;
    sendToFrontEnd("%u %d %ld %llu %s\n", line.depth, shown, long(line.milliseconds / 10),
                   (unsigned long long)line.nodes, line.moves);
}

void startPondering();

// The engine's turn: the decision, then its move and the result line when
// the game is over. After a ponder hit the search already runs on the
// position and goes on as the move's think. Pondering starts on the reply
// to the move, unless the book answered: the engine does not ponder on a
// position the book answers.
void playTurn(bool ponderHit = false) {
    const MoveDecision decision = chooseMove({.bookAllowed = !ponderHit,
                                              .searchRunning = ponderHit,
                                              .ponderUntilHit = nullptr,
                                              .keepsGame = true,
                                              .interrupted = thinkingInterrupted,
                                              .waiting = thinkingInterrupted});
    engineState = Waiting;
    char text[8];
    if (decision.fromBook) {
        moveToText(text, decision.move);
        sendToFrontEnd("move %s\n", text);
        logEntry("-M: move(book): ", text);
        startPondering();
        return;
    }
    if (decision.everyMoveExcluded)
        return;
    if (decision.move != 0) {
        moveToText(text, decision.move);
        sendToFrontEnd("move %s\n", text);
        logEntry("move ", text);
    }
    switch (decision.draw) {
    case DrawClaim::None: break;
    case DrawClaim::AfterMove:
        sendToFrontEnd("1/2-1/2 {Draw: repetition or statemate}\n");
        logEntry("-M: 1/2-1/2 {Draw: repetition} (case 4)");
        break;
    case DrawClaim::NoMove:
        sendToFrontEnd("1/2-1/2 {Draw: repetition or statemate}\n");
        logEntry("-M: 1/2-1/2 {Draw: repetition or statemate} (case 1)");
        break;
    case DrawClaim::Stalemate:
        sendToFrontEnd("1/2-1/2 {Stalemate}\n");
        logEntry("-M: 1/2-1/2 {Stalemate}");
        break;
    }
    if (decision.mateFound)
        logEntry("-M: mate? ", decision.score);
    if (decision.mate == MateClaim::Mated) {
        const char* line = decision.mover == Black ? "1-0 {White mates 0}\n" : "0-1 {Black mates 0}\n";
        sendToFrontEnd("%s", line);
        logEntry("-M: ", line);
    } else if (decision.mate == MateClaim::Mates) {
        const char* line = decision.mover == White ? "1-0 {Trovik mates 1}" : "0-1 {Trovik mates 1}";
        sendToFrontEnd("%s\n", line);
        logEntry("-M: ", line, decision.score);
    }
    startPondering();
}

// After the engine's move, with "hard": the expected reply on the board and
// a search on it without a time limit, unless the book would answer it. With
// "post" the thinking lines follow, without the expected move, which the
// "Hint" line names first.
void startPondering() {
    if (!ponder || limitStrength || analyzing || positionRefused || engineState != Waiting)
        return;
    Move reply = expectedReply();
    if (!reply)
        return;
    moveToText(expectedText, reply);
    makeExpectedReply(reply);
    if (bookMove()) {
        takeBackExpectedReply();
        return;
    }
    logEntry("-M: ponder ", expectedText);
    if (postThinking)
        sendToFrontEnd("Hint: %s\n", expectedText);
    pondering = true;
    startSearch();
}

// Any command but a ponder hit and those that leave the board alone: the
// search is thrown away and the board is the game's again.
void stopPondering() {
    if (!pondering)
        return;
    pondering = false;
    stopSearch();
    takeBackExpectedReply();
    engineState = Waiting;
}

// The opponent played the expected reply: the game takes it as played and
// the search goes on as the engine's think.
bool ponderHit() {
    pondering = false;
    logEntry("-M: ponder hit");
    keepExpectedReply();
    playTurn(true);
    return true;
}

// Commands that a ponder goes on through: they leave the board and the
// search alone.
bool keepsPondering(const char* word) {
    static const char* const Words[] = {"otim",     "ping",     "post", "nopost", "hard",     "hint",   ".",
                                        "accepted", "rejected", "name", "rating", "computer", "random", "ics"};
    if (std::strncmp(word, "time", 4) == 0)
        return true;
    for (const char* each : Words)
        if (std::strcmp(word, each) == 0)
            return true;
    return false;
}

bool isCommand(const char* token, const char* word) { return std::strncmp(token, word, std::strlen(word)) == 0; }

// Commands that cut the engine's thinking short: it moves at once and the
// loop then acts on them.
bool interrupts(const char* word) {
    static const char* const Words[] = {"quit", "force", "new", "result", "setboard", "?"};
    for (const char* each : Words)
        if (isCommand(word, each))
            return true;
    return false;
}

// The rest of the line is no command ("{White loses on time}" holds one):
// its words are logged and dropped.
void skipRestOfLine() {
    char line[TokenSize];
    readRestOfLine(line);
    for (char* word = std::strtok(line, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n"))
        logCommand(word);
}

// Four or five characters that begin with two squares: a move, or a word
// that means to be one.
bool looksLikeMove(const char* word) {
    size_t length = std::strlen(word);
    auto square = [](const char* s) { return s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8'; };
    return (length == 4 || length == 5) && square(word) && square(word + 2);
}

void refuseMove() {
    sendToFrontEnd("Illegal move: %s\n", command);
    logEntry("-M: Illegal move: ", command);
}

bool moveCommand(Move move) {
    if (analyzing)
        stopSearch();
    if (positionRefused || !isLegalMove(move)) {
        refuseMove();
        return true;
    }
    playGameMove(move);
    if (engineState == Waiting)
        playTurn();
    return true;
}

// Reads up to `count` arguments from the command's line into `words`, then
// logs and drops whatever else the line holds; the number read.
int readArguments(char (*words)[TokenSize], int count) {
    int read = 0;
    while (read < count && readArgument(words[read]))
        ++read;
    skipRestOfLine();
    return read;
}

// "time T otim O": the opponent's clock is read and not used.
bool timeCommand() {
    char words[3][TokenSize];
    long centiseconds;
    if (readArguments(words, 3) >= 1 && parseNumber(words[0], centiseconds))
        setClock(centiseconds);
    return true;
}

// "otim O" on a line of its own, as xboard sends it: read and not used.
bool otimCommand() {
    char clock[1][TokenSize];
    readArguments(clock, 1);
    return true;
}

bool goCommand() {
    stopSearch();
    analyzing = false;
    if (positionRefused) {
        logEntry("-M: no move: illegal position");
        return true;
    }
    playTurn();
    return true;
}

void startNewGame() {
    newGame(StartFen, true);
    positionRefused = false;
    searchRoot.depthLimit = MaxDepth;
    restartOwnClock();
    engineState = Waiting;
}

bool newCommand() {
    stopSearch();
    startNewGame();
    return true;
}

bool resultCommand() {
    stopSearch();
    skipRestOfLine();
    startNewGame();
    return true;
}

bool levelCommand() {
    char words[3][TokenSize];
    if (readArguments(words, 3) == 3)
        setLevel(words[0], words[1], words[2]);
    return true;
}

bool stCommand() {
    char seconds[1][TokenSize];
    if (readArguments(seconds, 1) == 1)
        setMoveTime(seconds[0]);
    return true;
}

// The search reads what these commands set, the depth limit, the threads
// and the options among it: an analysis stops for the change and starts
// afresh with it. Games and ponders never search while a command is acted on.
void settingForTheSearch() {
    if (analyzing)
        stopSearch();
}

// "nps N": each timed move searches N nodes for each second of its time; 0 ends it.
bool npsCommand() {
    char rate[1][TokenSize];
    long nodes;
    if (readArguments(rate, 1) == 1 && parseNumber(rate[0], nodes) && nodes >= 0)
        timeControl.nodesPerSecond = uint64_t(nodes);
    return true;
}

bool sdCommand() {
    char depth[1][TokenSize];
    long plies;
    if (readArguments(depth, 1) == 1 && parseNumber(depth[0], plies)) {
        settingForTheSearch();
        searchRoot.depthLimit = uint32_t(std::clamp<long>(plies, 1, MaxDepth));
    }
    return true;
}

bool forceCommand() {
    stopSearch();
    return true;
}

bool setboardCommand() {
    stopSearch();
    char line[TokenSize];
    bool fits = readRestOfLine(line);
    logEntry("setboard ", line);
    positionRefused = !fits || !newGame(line, true);
    if (positionRefused) {
        sendToFrontEnd("tellusererror Illegal position\n");
        logEntry("-M: tellusererror Illegal position");
    }
    return true;
}

bool quitCommand() { return false; }

void refuseCommand() {
    sendToFrontEnd("Error (command not legal now): %s\n", command);
    logEntry("-M: Error (command not legal now): ", command);
}

// "white" and "black" give the move to that colour; one that could then take
// the king is refused, as a position it leaves would be.
bool sideCommand() {
    stopSearch();
    if (!giveGameTo(command[0] == 'w' ? White : Black))
        refuseCommand();
    allowAllRootMoves();
    return true;
}

// "undo" takes back one move, "remove" two; the engine keeps its colour.
bool takeBackCommand() {
    int count = std::strcmp(command, "remove") == 0 ? 2 : 1;
    if (analyzing)
        stopSearch();
    if (positionRefused || !takeBack(count))
        refuseCommand();
    return true;
}

bool pingCommand() {
    char number[1][TokenSize];
    if (readArguments(number, 1) == 1)
        sendToFrontEnd("pong %s\n", number[0]);
    return true;
}

// "hard" and "easy": pondering on and off; "easy" ends a ponder.
bool ponderCommand() {
    ponder = command[0] == 'h';
    skipRestOfLine();
    return true;
}

// "hint": the reply the engine ponders on, when it ponders.
bool hintCommand() {
    if (pondering)
        sendToFrontEnd("Hint: %s\n", expectedText);
    skipRestOfLine();
    return true;
}

bool postCommand() {
    postThinking = command[0] == 'p';
    return true;
}

bool analyzeCommand() {
    stopSearch();
    analyzing = true;
    return true;
}

// "eval": the static evaluation term by term, every line a comment to the
// front end. An analysis stops for it and starts again.
bool evalCommand() {
    if (analyzing)
        stopSearch();
    describeEvaluation([](const char* line) { sendToFrontEnd("# %s\n", line); });
    return true;
}

// ".": the analysis's status, "stat01: TIME NODES DEPTH MOVESLEFT MOVESTOTAL
// MOVE", the time in centiseconds and the moves left counting the one being
// searched. Outside analysis it is ignored.
bool statusCommand() {
    if (!analyzing)
        return true;
    const ShownStatus status = shownStatus();
    const uint32_t left = status.count ? status.count - std::max(status.number, 1u) + 1 : 0;
    sendToFrontEnd("stat01: %lld %llu %u %u %u%s%s\n", status.milliseconds / 10, (unsigned long long)status.nodes,
                   status.depth, left, status.count, status.move[0] ? " " : "", status.move);
    return true;
}

bool exitCommand() {
    stopSearch();
    analyzing = false;
    return true;
}

// "exclude MOVE", "include MOVE", "exclude all", "include all": the root
// moves the search may choose among, until the position changes. A change
// during analysis starts the analysis afresh. A word that is no legal move
// is refused with an error, never with "Illegal move", which would take back
// the front end's last move.
bool excludeCommand() {
    const bool include = command[0] == 'i';
    char word[1][TokenSize];
    if (readArguments(word, 1) == 0) {
        sendToFrontEnd("Error (too few parameters): %s\n", command);
        logEntry("-M: Error (too few parameters): ", command);
        return true;
    }
    // The board is the search's while it analyses.
    if (analyzing)
        stopSearch();
    const bool all = std::strcmp(word[0], "all") == 0;
    const Move move = all ? 0 : textToMove(word[0]);
    if (positionRefused || (!all && (!move || !isLegalMove(move)))) {
        const char* fault = positionRefused ? "command not legal now" : "illegal move";
        sendToFrontEnd("Error (%s): %s %s\n", fault, command, word[0]);
        logEntry("-M: Error (", fault, "): ", command, " ", word[0]);
        return true;
    }
    if (all && include)
        allowAllRootMoves();
    else if (all)
        allowNoRootMove();
    else
        allowRootMove(move, include);
    return true;
}

bool ignoreLine() {
    skipRestOfLine();
    return true;
}

// "cores N": the search threads, from the next search on; N is held to the
// engine's limits.
bool coresCommand() {
    char count[1][TokenSize];
    long cores;
    if (readArguments(count, 1) == 1 && parseNumber(count[0], cores)) {
        settingForTheSearch();
        char value[16];
        std::snprintf(value, sizeof value, "%ld", std::clamp<long>(cores, 1, MaxSearchThreads));
        setOption("Threads", value);
    }
    return true;
}

// "memory N": the engine's whole memory in megabytes, the table's share
// carried out once no search runs.
bool memoryCommand() {
    char size[1][TokenSize];
    long megabytes;
    if (readArguments(size, 1) == 1 && parseNumber(size[0], megabytes) && megabytes > 0) {
        settingForTheSearch();
        setEngineMemory(uint64_t(megabytes));
    }
    return true;
}

// "option NAME=VALUE", or "option NAME" for a button, its words logged as
// every other argument.
bool optionCommand() {
    char line[TokenSize];
    readRestOfLine(line);
    char words[TokenSize];
    std::memcpy(words, line, sizeof words);
    for (char* word = std::strtok(words, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n"))
        logCommand(word);
    char* name = line + std::strspn(line, " \t");
    char* end = name + std::strcspn(name, "\r\n");
    *end = 0;
    char* equals = std::strrchr(name, '=');
    if (equals)
        *equals = 0;
    settingForTheSearch();
    setOption(name, equals ? equals + 1 : nullptr);
    return true;
}

// "egtpath FORMAT PATH": the path is the rest of the line, blanks and all.
bool egtCommand() {
    char line[TokenSize];
    readRestOfLine(line);
    char* format = line + std::strspn(line, " \t");
    char* path = format + std::strcspn(format, " \t\r\n");
    if (*path)
        *path++ = 0;
    path += std::strspn(path, " \t");
    path[std::strcspn(path, "\r\n")] = 0;
    logCommand(format);
    settingForTheSearch();
    setEgtPath(format, path);
    return true;
}

struct Command {
    const char* word;
    bool prefix;
    bool (*run)();  // false ends the loop
};

// Moves are tried right after "time", as they always were.
constexpr Command Commands[] = {
    {"go", true, goCommand},          {"new", true, newCommand},          {"result", true, resultCommand},
    {"level", true, levelCommand},    {"force", true, forceCommand},      {"setboard", true, setboardCommand},
    {"quit", true, quitCommand},      {"white", true, sideCommand},       {"black", true, sideCommand},
    {"st", false, stCommand},         {"sd", false, sdCommand},           {"otim", false, otimCommand},
    {"undo", false, takeBackCommand}, {"remove", false, takeBackCommand}, {"ping", false, pingCommand},
    {"post", false, postCommand},     {"nopost", false, postCommand},     {"analyze", false, analyzeCommand},
    {".", false, statusCommand},      {"exit", false, exitCommand},       {"accepted", false, ignoreLine},
    {"rejected", false, ignoreLine},  {"name", false, ignoreLine},        {"rating", false, ignoreLine},
    {"ics", false, ignoreLine},       {"option", false, optionCommand},   {"variant", false, ignoreLine},
    {"protover", false, ignoreLine},  {"cores", false, coresCommand},     {"memory", false, memoryCommand},
    {"egtpath", false, egtCommand},   {"exclude", false, excludeCommand}, {"include", false, excludeCommand},
    {"hard", false, ponderCommand},   {"easy", false, ponderCommand},     {"hint", false, hintCommand},
    {"eval", false, evalCommand},     {"nps", false, npsCommand},
};

// False when the loop is to end.
bool dispatch() {
    if (pondering && !keepsPondering(command)) {
        if (std::strcmp(command, expectedText) == 0)
            return ponderHit();
        stopPondering();
        Move move = textToMove(command);
        if (move && isLegalMove(move))
            logEntry("-M: ponder miss");
        else
            logEntry("-M: ponder stopped");
    }
    if (isCommand(command, "time"))
        return timeCommand();
    if (Move move = textToMove(command))
        return moveCommand(move);
    for (const Command& c : Commands)
        if (c.prefix ? isCommand(command, c.word) : std::strcmp(command, c.word) == 0)
            return c.run();
    if (looksLikeMove(command))
        refuseMove();
    else if (tokenStartedLine())
        skipRestOfLine();
    return true;
}

}  // namespace

bool thinkingInterrupted() { return inputWaitingStops(interrupts); }

void xboardHandshake(const char* firstWord) {
    analyzing = false;
    postThinking = false;
    if (std::strncmp(firstWord, "xboard", 6) != 0)
        sendToFrontEnd("Engine works only with xboard protocol ver. 2\n");
    sendToFrontEnd("\n");
    sendToFrontEnd("feature %s=%s\n", "done", "0");
    sendToFrontEnd("feature %s=%s\n", "setboard", "1");
    sendToFrontEnd("feature myname=\"Trovik\" ping=1 analyze=1 sigint=0 sigterm=0\n");
    sendToFrontEnd("feature smp=1 memory=1\n");
    sendToFrontEnd("feature exclude=1\n");
    if (TablebasesBuilt)
        sendToFrontEnd("feature egt=\"gaviota\"\n");
    announceOptions();
    iterationReport = postIteration;
}

void xboardLoop() {
    sendToFrontEnd("feature done=1\n");
    // As "new" leaves it: a move from the front end is answered.
    engineState = Waiting;
    for (;;) {
        // Analysis goes on until the position changes: every command that
        // changes it stops the search first, and the new position is
        // analysed from here, once every command already waiting is read:
        // a position that one of them replaces is not worth a line.
        char waiting[TokenSize];
        if (analyzing && !searchRunning && !positionRefused && !peekCommand(waiting))
            startSearch();
        if (!readToken(command))
            break;
        logCommand(command);
        if (!dispatch())
            break;
    }
    stopPondering();
}
