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

// Input is taken a character at a time (standard input is unbuffered), so
// that the engine can look at what the front end sends while it thinks
// without ever blocking on it. At most one whole token is held back.
static struct {
    char token[BufferSize];
    int length;
    bool ready;       // token holds a whole token
    bool ended;       // the end of input has been read
    int delimiter;    // the character that ended the last token taken
} input;

static void takeCharacter(int c) {
    if (c == EOF) {
        input.ended = true;
        input.ready = input.length > 0;
    } else if (std::isspace(c)) {
        input.ready = input.length > 0;
    } else if (input.length < BufferSize - 1) {
        input.token[input.length++] = char(c);
    }
    if (input.ready) {
        input.token[input.length] = 0;
        input.delimiter = c;
    }
}

// Reads one whitespace-separated token. A token longer than the buffer is
// consumed whole and kept cut to its first 255 characters. False at the end
// of input.
static bool readToken(char* buffer) {
    while (!input.ready && !input.ended)
        takeCharacter(std::getchar());
    if (!input.ready)
        return false;
    std::memcpy(buffer, input.token, size_t(input.length) + 1);
    input.length = 0;
    input.ready = false;
    return true;
}

// The rest of the current line after the last token, its line feed included,
// into the buffer: at most 254 characters. False when the line is longer; it
// is then consumed whole.
static bool readRestOfLine(char* buffer) {
    int length = 0;
    for (int c = input.delimiter; c != EOF; c = std::getchar()) {
        if (length < BufferSize - 2)
            buffer[length++] = char(c);
        else
            length = BufferSize;
        if (c == '\n')
            break;
    }
    input.delimiter = '\n';
    bool fits = length < BufferSize;
    buffer[fits ? length : BufferSize - 2] = 0;
    return fits;
}

// Commands that cut the engine's thinking short: it moves at once and the
// loop then acts on them.
static bool interrupts(const char* token) {
    static const char* const Words[] = {"quit", "force", "new", "result", "setboard", "?"};
    for (const char* word : Words)
        if (std::strncmp(token, word, std::strlen(word)) == 0)
            return true;
    return false;
}

bool frontEndInterrupts() {
    while (!input.ready && !input.ended && inputPending())
        takeCharacter(std::getchar());
    return input.ready ? interrupts(input.token) : input.ended;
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
    char line[BufferSize];
    readRestOfLine(line);
    for (char* word = std::strtok(line, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n"))
        logEntry("::cmd:: ", word);
}

static void setboardCommand() {
    char line[BufferSize];
    bool fits = readRestOfLine(line);
    logEntry("setboard ", line);
    if (!fits || !newGame(line, true))
        logEntry("-M: tellusererror Illegal position");
}

static void moveCommand(Move move) {
    if (!isLegalMove(move)) {
        sendToFrontEnd("Illegal move: %s\n", command);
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
        sendToFrontEnd("Engine works only with xboard protocol ver. 2\n");
    sendToFrontEnd("\n");
    sendToFrontEnd("feature %s=%s\n", "done", "0");
    sendToFrontEnd("feature %s=%s\n", "setboard", "1");

    createEvent(startEvent, false);
    engineState = Waiting;
    createSearchEvents();
    startSearchThread();

    initTables();
    initPieceSquareTables();
    // The new game clears the transposition table; a front end that moves
    // before "new" plays from the start position.
    newGame(StartFen, false);
    sendToFrontEnd("feature done=1\n");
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
            newGame(StartFen, true);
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
