// The engine's options. Every one defaults to the engine's own behaviour.
//
//   name            UCI name  type    default  what it changes
//   Full clock      -         check   off      the budget shares the clock among the moves
//                                              left to the next control, not among all of them
//   Own book        OwnBook   check   on       off: no book is loaded, every move is searched
//   MultiPV         -         spin    1        the lines shown for each depth, 1 to 64
//   Selective search -        check   off      on: null windows, null-move pruning, late-move
//                                              reductions, a history of quiet moves, check
//                                              extensions, futility and static exchange: a
//                                              deeper search that may miss what they prune
//   Full evaluation -         check   off      on: the tapered evaluation of tuned weights in
//                                              place of the stepped one; independent of
//                                              Selective search
//   Limit strength  UCI_LimitStrength check off on: every game move is the Elo's level's
//                                              (strength.cpp), whatever else is set
//   Elo             UCI_Elo   spin    1800     the level, 1000 to 2600; counts only with the limit on
//   Ponder          -         check   off      UCI only (xboard: "hard", "easy"): think on the
//                                              opponent's time
//   GaviotaTbPath   -         string  empty    UCI only (xboard: "egtpath"): the endgame
//                                              tables' folders
//   GaviotaTbCache  -         spin    32       UCI only: their cache in MB, 1 to 1024
//   Threads         -         spin    1        UCI only (xboard: "cores"): search threads, 1 to 256
//   Hash            -         spin    32       UCI only (xboard: "memory", the whole engine's
//                                              memory): the table in MB, 1 to 65536
//   Clear Hash      -         button           UCI only: empties the table
//
// Names and values are matched without regard to case, and either name is
// taken in either protocol: match tools pass user-typed names on unchanged.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

bool fullClock = false;
bool ownBook = true;
bool ponder = false;

namespace {

int threadsSetting = 1;
int hashSetting = int(DefaultHashMegabytes);

void applyThreads() {
    setSearchThreads(uint32_t(threadsSetting));
    fitTableToMemory();
}

void applyHash() { setTableSize(uint64_t(hashSetting)); }

enum OptionKind : uint8_t { Check, Spin, String, Button };

// Settings that one protocol has commands of its own for are announced only
// in the other; either name is still taken in both.
enum OptionShown : uint8_t { BothProtocols, UciOnly, XboardOnly };

struct Option {
    const char* name;
    const char* uciName = nullptr;  // the name UCI tools know, where it differs
    OptionKind kind = Check;
    OptionShown shown = BothProtocols;
    bool* check = nullptr;
    int* spin = nullptr;
    char* text = nullptr;  // TokenSize bytes
    int initial = 0;       // a check's or a spin's
    int min = 0;
    int max = 0;
    // Called after every value set, and when a button is pressed, to carry
    // the change out; it reports a failure to the front end itself.
    void (*changed)() = nullptr;
};

const Option Options[] = {
    {.name = "Full clock", .check = &fullClock, .initial = false},
    {.name = "Own book", .uciName = "OwnBook", .check = &ownBook, .initial = true},
    {.name = "MultiPV", .kind = Spin, .spin = &searchRoot.lines, .initial = 1, .min = 1, .max = MaxLines},
    {.name = "Selective search", .check = &searchRoot.selective, .initial = false},
    {.name = "Full evaluation", .check = &fullEvaluation, .initial = false},
    {.name = "Limit strength", .uciName = "UCI_LimitStrength", .check = &limitStrength, .initial = false},
    {.name = "Elo",
     .uciName = "UCI_Elo",
     .kind = Spin,
     .spin = &strengthElo,
     .initial = DefaultElo,
     .min = LowestElo,
     .max = HighestElo},
    {.name = "Ponder", .shown = UciOnly, .check = &ponder, .initial = false},
#ifdef TROVIK_TABLEBASES
    {.name = "GaviotaTbPath", .kind = String, .shown = UciOnly, .text = gaviotaTbPath, .changed = loadTablebases},
    {.name = "GaviotaTbCache",
     .kind = Spin,
     .shown = UciOnly,
     .spin = &gaviotaTbCacheMb,
     .initial = int(DefaultTablebaseCacheMb),
     .min = 1,
     .max = 1024,
     .changed = resizeTablebaseCache},
#endif
    {.name = "Threads",
     .kind = Spin,
     .shown = UciOnly,
     .spin = &threadsSetting,
     .initial = 1,
     .min = 1,
     .max = int(MaxSearchThreads),
     .changed = applyThreads},
    {.name = "Hash",
     .kind = Spin,
     .shown = UciOnly,
     .spin = &hashSetting,
     .initial = int(DefaultHashMegabytes),
     .min = 1,
     .max = 65536,
     .changed = applyHash},
    {.name = "Clear Hash", .kind = Button, .shown = UciOnly, .changed = clearTable},
};

bool named(const Option& option, const char* name) {
    return strcasecmp(option.name, name) == 0 || (option.uciName && strcasecmp(option.uciName, name) == 0);
}

bool shownIn(const Option& option, bool uci) {
    return option.shown == BothProtocols || (option.shown == UciOnly) == uci;
}

bool readSpin(const char* value, int min, int max, int& number) {
    char* end;
    long read = std::strtol(value, &end, 10);
    if (end == value || *end || read < min || read > max)
        return false;
    number = int(read);
    return true;
}

// Stores the value when the option takes it.
bool take(const Option& option, const char* value) {
    switch (option.kind) {
    case Check: {
        bool on = std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0;
        bool off = std::strcmp(value, "0") == 0 || strcasecmp(value, "false") == 0;
        if (on || off)
            *option.check = on;
        return on || off;
    }
    case Spin: return readSpin(value, option.min, option.max, *option.spin);
    case String:
        if (std::strlen(value) >= size_t(TokenSize))
            return false;
        std::strcpy(option.text, value);
        return true;
    case Button: return true;
    }
    return false;
}

void logChange(const Option& option) {
    switch (option.kind) {
    case Check: logEntry("-M: option ", option.name, "=", *option.check ? 1 : 0); break;
    case Spin: logEntry("-M: option ", option.name, "=", *option.spin); break;
    case String: logEntry("-M: option ", option.name, "=", option.text); break;
    case Button: logEntry("-M: option ", option.name); break;
    }
}

void announceUci(const Option& option) {
    const char* name = option.uciName ? option.uciName : option.name;
    switch (option.kind) {
    case Check:
        sendToFrontEnd("option name %s type check default %s\n", name, option.initial ? "true" : "false");
        break;
    case Spin:
        sendToFrontEnd("option name %s type spin default %d min %d max %d\n", name, option.initial, option.min,
                       option.max);
        break;
    case String: sendToFrontEnd("option name %s type string default <empty>\n", name); break;
    case Button: sendToFrontEnd("option name %s type button\n", name); break;
    }
}

void announceXboard(const Option& option) {
    switch (option.kind) {
    case Check: sendToFrontEnd("feature option=\"%s -check %d\"\n", option.name, option.initial ? 1 : 0); break;
    case Spin:
        sendToFrontEnd("feature option=\"%s -spin %d %d %d\"\n", option.name, option.initial, option.min, option.max);
        break;
    case String: sendToFrontEnd("feature option=\"%s -string \"\n", option.name); break;
    case Button: sendToFrontEnd("feature option=\"%s -button\"\n", option.name); break;
    }
}

}  // namespace

void resetOptions() {
    for (const Option& option : Options) {
        // Only a value that was changed is carried out, so that the threads,
        // the table and the endgame tables are as at start too.
        bool reset = false;
        if (option.check && *option.check != bool(option.initial)) {
            *option.check = option.initial;
            reset = true;
        }
        if (option.spin && *option.spin != option.initial) {
            *option.spin = option.initial;
            reset = true;
        }
        if (option.text && option.text[0]) {
            option.text[0] = 0;
            reset = true;
        }
        if (reset && option.changed)
            option.changed();
    }
}

void announceOptions() {
    for (const Option& option : Options) {
        if (shownIn(option, uciMode))
            uciMode ? announceUci(option) : announceXboard(option);
    }
}

bool setOption(const char* name, const char* value) {
    for (const Option& option : Options) {
        if (named(option, name) && (value || option.kind == Button) && take(option, value ? value : "")) {
            logChange(option);
            if (option.changed)
                option.changed();
            return true;
        }
    }
    if (value)
        logEntry("-M: option refused: ", name, "=", value);
    else
        logEntry("-M: option refused: ", name);
    return false;
}
