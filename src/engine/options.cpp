// The engine's options. Every one defaults to the engine's own behaviour.
//
//   name         UCI name  type   default  what it changes
//   Full clock   -         check  off      the budget shares the clock among the moves
//                                          left to the next control, not among all of them
//   Own book     OwnBook   check  on       off: no book is loaded, every move is searched
//
// Names and values are matched without regard to case, and either name is
// taken in either protocol: match tools pass user-typed names on unchanged.
#include <strings.h>

#include <cstring>

#include "engine/engine.h"

bool fullClock = false;
bool ownBook = true;

namespace {

struct Option {
    const char* name;
    const char* uciName;  // the name UCI tools know, where it differs
    bool* value;
    bool initial;
};

constexpr Option Options[] = {
    {"Full clock", nullptr, &fullClock, false},
    {"Own book", "OwnBook", &ownBook, true},
};

bool named(const Option& option, const char* name) {
    return strcasecmp(option.name, name) == 0 || (option.uciName && strcasecmp(option.uciName, name) == 0);
}

}  // namespace

void resetOptions() {
    for (const Option& option : Options)
        *option.value = option.initial;
}

void announceOptions() {
    for (const Option& option : Options) {
        if (uciMode)
            sendToFrontEnd("option name %s type check default %s\n", option.uciName ? option.uciName : option.name,
                           option.initial ? "true" : "false");
        else
            sendToFrontEnd("feature option=\"%s -check %d\"\n", option.name, option.initial ? 1 : 0);
    }
}

bool setOption(const char* name, const char* value) {
    bool on = std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0;
    bool off = std::strcmp(value, "0") == 0 || strcasecmp(value, "false") == 0;
    for (const Option& option : Options) {
        if (named(option, name) && (on || off)) {
            *option.value = on;
            logEntry("-M: option ", option.name, "=", on ? 1 : 0);
            return true;
        }
    }
    logEntry("-M: option refused: ", name, "=", value);
    return false;
}
