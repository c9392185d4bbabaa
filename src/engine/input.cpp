// What the front end sends, taken from standard input as it comes. The bytes
// wait in a buffer until the command loop reads them, so that the engine can
// look through everything already sent while it thinks without ever blocking.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

namespace {

// Plenty for anything a front end sends during one think; beyond it the rest
// stays in the pipe until the loop has read its way there.
constexpr int BufferBytes = 1 << 16;

struct {
    char bytes[BufferBytes];
    int begin, end;        // the unread bytes are [begin, end)
    bool ended;            // the end of input has been read
    int delimiter = '\n';  // the character that ended the last token; a line starts the input
    bool tokenStartedLine;
} input;

// Takes in what standard input holds; waits for it only when asked to.
void fill(bool wait) {
    if (input.begin == input.end)
        input.begin = input.end = 0;
    if (input.end == BufferBytes && input.begin > 0) {
        std::memmove(input.bytes, input.bytes + input.begin, size_t(input.end - input.begin));
        input.end -= input.begin;
        input.begin = 0;
    }
    if (input.ended || input.end == BufferBytes || (!wait && !inputPending()))
        return;
    long n = readInput(input.bytes + input.end, unsigned(BufferBytes - input.end));
    if (n <= 0)
        input.ended = true;
    else
        input.end += int(n);
}

int nextByte() {
    if (input.begin == input.end)
        fill(true);
    return input.begin < input.end ? (unsigned char)input.bytes[input.begin++] : EOF;
}

bool isBlank(int c) { return c != EOF && std::isspace(c); }

// The word that starts with c, cut to its first 255 characters.
void readWord(int c, char* buffer) {
    int length = 0;
    for (; c != EOF && !isBlank(c); c = nextByte())
        if (length < TokenSize - 1)
            buffer[length++] = char(c);
    buffer[length] = 0;
    input.delimiter = c;
}

}  // namespace

void setInputText(const char* bytes, unsigned long size) {
    int length = int(std::min<unsigned long>(size, BufferBytes));
    std::memcpy(input.bytes, bytes, size_t(length));
    input.begin = 0;
    input.end = length;
    input.ended = true;
    input.delimiter = '\n';
    input.tokenStartedLine = false;
}

bool readToken(char* buffer) {
    bool startsLine = input.delimiter == '\n';
    int c = nextByte();
    for (; isBlank(c); c = nextByte())
        startsLine = startsLine || c == '\n';
    if (c == EOF)
        return false;
    readWord(c, buffer);
    input.tokenStartedLine = startsLine;
    return true;
}

bool tokenStartedLine() { return input.tokenStartedLine; }

bool readArgument(char* buffer) {
    if (input.delimiter == '\n' || input.delimiter == EOF)
        return false;
    int c = nextByte();
    while (c == ' ' || c == '\t' || c == '\r')
        c = nextByte();
    if (c == '\n' || c == EOF) {
        input.delimiter = c;
        return false;
    }
    readWord(c, buffer);
    input.tokenStartedLine = false;
    return true;
}

bool peekCommand(char* word) {
    fill(false);
    int i = input.begin;
    while (i < input.end && std::isspace((unsigned char)input.bytes[i]))
        ++i;
    int start = i;
    while (i < input.end && !std::isspace((unsigned char)input.bytes[i]))
        ++i;
    int lineEnd = i;
    while (lineEnd < input.end && input.bytes[lineEnd] != '\n')
        ++lineEnd;
    if (start == i || (lineEnd == input.end && !input.ended))
        return false;
    int length = std::min(i - start, TokenSize - 1);
    std::memcpy(word, input.bytes + start, size_t(length));
    word[length] = 0;
    return true;
}

bool inputEnded() {
    // Blanks after the last command are no command to wait for.
    if (!input.ended)
        return false;
    for (int i = input.begin; i < input.end; ++i)
        if (!std::isspace((unsigned char)input.bytes[i]))
            return false;
    return true;
}

bool readRestOfLine(char* buffer) {
    int length = 0;
    for (int c = input.delimiter; c != EOF; c = nextByte()) {
        if (length < TokenSize - 2)
            buffer[length++] = char(c);
        else
            length = TokenSize;
        if (c == '\n')
            break;
    }
    input.delimiter = '\n';
    bool fits = length < TokenSize;
    buffer[fits ? length : TokenSize - 2] = 0;
    return fits;
}

bool inputWaitingStops(bool (*stops)(const char* word)) {
    fill(false);
    bool lineStart = input.delimiter == '\n';
    for (int i = input.begin; i < input.end;) {
        char c = input.bytes[i];
        if (std::isspace((unsigned char)c)) {
            lineStart = lineStart || c == '\n';
            ++i;
            continue;
        }
        int start = i;
        while (i < input.end && !std::isspace((unsigned char)input.bytes[i]))
            ++i;
        // A word is whole once something follows it, or nothing ever will.
        bool whole = i < input.end || input.ended;
        if (lineStart && whole) {
            char word[TokenSize];
            int length = std::min(i - start, TokenSize - 1);
            std::memcpy(word, input.bytes + start, size_t(length));
            word[length] = 0;
            if (stops(word))
                return true;
        }
        lineStart = false;
    }
    return input.ended;
}

void logCommand(const char* word) { logEntry("::cmd:: ", word); }
