// The xboard command loop.
//
//   command     arguments            reply                 stops the search
//   time        T otim O             -                     no
//   e2e4 ...    -                    "move ..." in Waiting  no (never running)
//   go          -                    "move ..."            yes
//   new/result  result: rest of line -                     yes, then Waiting
//   level       moves base inc       -                     no
//   force       -                    -                     yes
//   setboard    rest of line         -                     yes
//   quit        -                    -                     yes, then exit 0
//   white/black -                    -                     yes
//
// A token matches a command when it starts with the command's word ("gox" is
// "go"). Everything else is logged and ignored.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

constexpr int BufferSize = 256;
static char command[BufferSize];

// Reads one whitespace-separated token. A token longer than the buffer is
// consumed whole and kept cut to its first 255 characters. False at the end
// of input.
static bool readToken(char* buffer) {
    int c;
    do
        c = std::getchar();
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    int length = 0;
    for (; c != EOF && !std::isspace(c); c = std::getchar())
        if (length < BufferSize - 1)
            buffer[length++] = char(c);
    buffer[length] = 0;
    return true;
}

// Reads the rest of the line, its line feed included, into the buffer: at most
// 254 characters. False when the line is longer; it is then consumed whole.
static bool readRestOfLine(char* buffer) {
    int length = 0, c;
    while ((c = std::getchar()) != EOF) {
        if (length < BufferSize - 2)
            buffer[length++] = char(c);
        else
            length = BufferSize;
        if (c == '\n')
            break;
    }
    bool fits = length < BufferSize;
    buffer[fits ? length : BufferSize - 2] = 0;
    return fits;
}

static bool isCommand(const char* token, const char* word) {
    return std::strncmp(token, word, std::strlen(word)) == 0;
}

// A decimal number filling the whole text; false (and nothing written) otherwise.
static bool parseNumber(const char* text, long& value) {
    char* end;
    long number = std::strtol(text, &end, 10);
    if (end == text || *end != 0)
        return false;
    value = number;
    return true;
}

// Seconds as "s" or "s.fff", in milliseconds.
static bool parseSeconds(const char* text, uint32_t& milliseconds) {
    char* end;
    double seconds = std::strtod(text, &end);
    if (end == text || *end != 0 || !(seconds >= 0 && seconds < 86400))
        return false;
    milliseconds = uint32_t(seconds * 1000 + 0.5);
    return true;
}

void setClock(long centiseconds) {
    if (centiseconds < 0) {
        // An overdrawn clock: move at once.
        clockMs = 0;
        moveBudgetMs = 0;
        return;
    }
    uint32_t t = uint32_t(centiseconds);
    clockMs = t * 10;
    if (t >= 200)
        t -= 100;
    moveBudgetMs = incrementMs + t / movesPerControl * 10;
}

// "time T otim O": the opponent's clock is read and not used.
static void timeCommand() {
    char clock[BufferSize], ignored[BufferSize];
    bool haveClock = readToken(clock);
    readToken(ignored);
    readToken(ignored);
    long centiseconds;
    if (haveClock && parseNumber(clock, centiseconds))
        setClock(centiseconds);
}

void setLevel(const char* moves, const char* base, const char* increment) {
    (void)base;   // the budget comes from the clock alone
    long perControl;
    if (parseNumber(moves, perControl) && perControl >= 0)
        movesPerControl = perControl == 0 ? 40 : uint32_t(perControl);
    uint32_t milliseconds;
    if (parseSeconds(increment, milliseconds))
        incrementMs = milliseconds;
}

static void levelCommand() {
    char moves[BufferSize], base[BufferSize], increment[BufferSize];
    if (readToken(moves) && readToken(base) && readToken(increment))
        setLevel(moves, base, increment);
}

// The score and comment after "result" are not commands ("{White loses on
// time}" holds one): they are logged and dropped with the rest of the line.
static void skipRestOfLine() {
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        if (std::isspace(c))
            continue;
        char token[BufferSize];
        int length = 0;
        for (; c != EOF && c != '\n' && !std::isspace(c); c = std::getchar())
            if (length < BufferSize - 1)
                token[length++] = char(c);
        token[length] = 0;
        logEntry("::cmd:: ", token);
        if (c == '\n' || c == EOF)
            break;
    }
}

static void setboardCommand() {
    char line[BufferSize];
    bool fits = readRestOfLine(line);
    logEntry("setboard ", line);
    if (!fits || !setupPosition(line, true))
        logEntry("-M: tellusererror Illegal position");
}

static void moveCommand(Move move) {
    if (!isLegalMove(move)) {
        std::printf("Illegal move: %s\n", command);
        logEntry("-M: Illegal move: ", command);
        return;
    }
    playGameMove(move);
    if (engineState == Waiting)
        decideMove();
}

bool handshake() {
    makeStdioUnbuffered();
    ignoreInterrupts();
    readToken(command);
    if (std::strncmp(command, "xboard", 6) != 0)
        std::printf("Engine works only with xboard protocol ver. 2\n");
    std::printf("\n");
    std::printf("feature %s=%s\n", "done", "0");
    std::printf("feature %s=%s\n", "setboard", "1");

    createEvent(startEvent, false);
    engineState = Waiting;
    createSearchEvents();
    startSearchThread();

    initTables();
    initPieceSquareTables();
    clearHashTable();
    // A front end that moves before "new" plays from the start position.
    setupPosition(StartFen, false);
    std::printf("feature done=1\n");
    return true;
}

int commandLoop() {
    handshake();
    stopSearch();
    while (readToken(command)) {
        logEntry("::cmd:: ", command);
        if (isCommand(command, "time"))
            timeCommand();
        else if (Move move = textToMove(command))
            moveCommand(move);
        else if (isCommand(command, "go")) {
            stopSearch();
            decideMove();
        } else if (isCommand(command, "new") || isCommand(command, "result")) {
            stopSearch();
            if (isCommand(command, "result"))
                skipRestOfLine();
            setupPosition(StartFen, true);
            engineState = Waiting;
        } else if (isCommand(command, "level"))
            levelCommand();
        else if (isCommand(command, "force"))
            stopSearch();
        else if (isCommand(command, "setboard")) {
            stopSearch();
            setboardCommand();
        } else if (isCommand(command, "quit"))
            break;
        else if (isCommand(command, "white")) {
            stopSearch();
            pos.sideToMove = White;
        } else if (isCommand(command, "black")) {
            stopSearch();
            pos.sideToMove = Black;
        }
    }
    // "quit", or the end of input, which means the same.
    stopSearch();
    engineState = Quit;
    wakeSearchThread();
    joinSearchThread();
    return 0;
}
