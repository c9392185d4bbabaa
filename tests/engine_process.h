// Runs the built engine in a temporary directory and talks to it through
// pipes, as a front end does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "tests/scratch.h"

// Sanitized builds run the engine many times slower, so a wall-clock bound
// that only a release build keeps is widened by this much there.
#ifdef TROVIK_SANITIZED
inline constexpr long SanitizerSlackMs = 2000;
#else
inline constexpr long SanitizerSlackMs = 0;
#endif

using Clock = std::chrono::steady_clock;

inline long millisecondsSince(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The book the build compiles beside the engine.
inline std::string shippedBook() {
    return (std::filesystem::path(TROVIK_BINARY).parent_path() / "Trovik.book").string();
}

// One engine, started by the constructor. However the test ends, the
// destructor kills an engine still running, reaps it and closes the pipes,
// and then the directory goes, so an early ASSERT leaves nothing behind.
class EngineProcess {
public:
    // Starts in a new temporary directory, with a copy of the given book
    // there when one is named; started() tells whether it all worked. A
    // self-checked engine checks its board after every make and unmake, in
    // the builds that keep their assertions, and aborts on the first fault.
    // A further "NAME=VALUE" for the engine's environment may be given.
    explicit EngineProcess(const std::string& book = "", bool selfChecked = false, std::string extraVariable = "")
        : variable_(std::move(extraVariable)) {
        signal(SIGPIPE, SIG_IGN);  // an engine that died must fail the test, not end it
        if (!directory_.made())
            return;
        std::error_code error;
        if (!book.empty() && !std::filesystem::copy_file(book, directory_.file("Trovik.book"), error))
            return;
        int toEngine[2], fromEngine[2];
        if (pipe2(toEngine, O_CLOEXEC) != 0)
            return;
        input_ = toEngine[1];
        if (pipe2(fromEngine, O_CLOEXEC) != 0) {
            close(toEngine[0]);
            return;
        }
        output_ = fromEngine[0];
        // Built before the fork: the child only calls what is safe there.
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            environment.push_back(*variable);
        static char checks[] = "TROVIK_POSITION_CHECKS=1";
        if (selfChecked)
            environment.push_back(checks);
        if (!variable_.empty())
            environment.push_back(variable_.data());
        environment.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            dup2(toEngine[0], 0);
            dup2(fromEngine[1], 1);
            dup2(fromEngine[1], 2);  // as the real front end joins them
            if (chdir(directory_.path().c_str()) != 0)
                _exit(127);
            execle(TROVIK_BINARY, TROVIK_BINARY, (char*)nullptr, environment.data());
            _exit(127);
        }
        close(toEngine[0]);
        close(fromEngine[1]);
        pid_ = child > 0 ? child : -1;
    }

    ~EngineProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (output_ >= 0)
            close(output_);
    }

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& directory() const { return directory_.path(); }

    void send(const std::string& text) {
        ssize_t written = write(input_, text.data(), text.size());
        (void)written;  // a short or failed write shows as a missing answer
    }

    void closeInput() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // The next line of output without its line feed; false on time-out or end.
    bool readLine(std::string& line, int timeoutMs = 10000) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd poller = {output_, POLLIN, 0};
            if (poll(&poller, 1, int(left)) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            pending_.append(buffer, size_t(n));
        }
    }

    // Reads lines until one starts with the prefix; false if none comes in time.
    bool readUntil(const std::string& prefix, std::string& line, int timeoutMs = 10000) {
        while (readLine(line, timeoutMs))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // Everything the engine still prints until it closes its output.
    std::string readRest(int timeoutMs = 10000) {
        std::string all, line;
        while (readLine(line, timeoutMs))
            all += line + "\n";
        all += pending_;
        pending_.clear();
        return all;
    }

    // Closes the input and returns the exit status, or -1 when the engine
    // did not end in time (it is then killed) or ended by a signal.
    int waitExit(int timeoutMs = 10000) {
        closeInput();
        if (pid_ <= 0)
            return -1;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            usleep(2000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const {
        std::ifstream file(directory_.file("Trovik.log"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string variable_;
    pid_t pid_ = -1;
    int input_ = -1;        // the engine's standard input
    int output_ = -1;       // its standard output and error
    ScratchDir directory_;  // removed after the destructor's body has ended the engine
    std::string pending_;
};

// Sends the handshake and waits until the engine has finished it.
inline bool handshake(EngineProcess& engine) {
    engine.send("xboard\nprotover 2\n");
    std::string line;
    return engine.readUntil("feature done=1", line);
}

// Waits until the engine has acted on everything sent before: it answers a
// ping only then. The lines printed before the answer are added to `seen`
// when it is given.
inline bool sync(EngineProcess& engine, std::string* seen = nullptr) {
    engine.send("ping 7777\n");
    std::string line;
    while (engine.readLine(line)) {
        if (line == "pong 7777")
            return true;
        if (seen)
            *seen += line + "\n";
    }
    return false;
}

// A whole session: the input sent at once and then closed; everything the
// engine printed, its exit status and its log.
struct Session {
    std::string output;
    std::string log;
    int status = -1;
};

inline Session runSession(const std::string& input, int timeoutMs = 10000) {
    Session session;
    EngineProcess engine;
    if (!engine.started()) {
        ADD_FAILURE() << "the engine did not start";
        return session;
    }
    engine.send(input);
    engine.closeInput();
    session.output = engine.readRest(timeoutMs);
    session.status = engine.waitExit();
    session.log = engine.log();
    return session;
}

// A session that goes on until the engine prints a line starting with the
// prefix (its move, say); only then is "quit" sent, so that the end of input
// never cuts a search short. Everything printed up to that line, with it.
inline std::string outputUntil(const std::string& input, const std::string& prefix) {
    EngineProcess engine;
    if (!engine.started()) {
        ADD_FAILURE() << "the engine did not start";
        return "";
    }
    engine.send(input);
    std::string output, line;
    while (engine.readLine(line, 20000)) {
        output += line + "\n";
        if (line.rfind(prefix, 0) == 0)
            break;
    }
    engine.send("quit\n");
    engine.waitExit();
    return output;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The time manager's line for each timed move, in the order of the moves:
// "budget N ms, limit M ms".
inline std::vector<std::string> budgetLines(const std::string& log) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(log))
        if (line.rfind("-M: budget ", 0) == 0)
            found.push_back(line.substr(4));
    return found;
}
using Budgets = std::vector<std::string>;

inline int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// True when the move text is legal after the moves (separated by blanks) from
// the FEN, by the engine's own rules (in this process, not the engine's).
inline bool legalAfter(const char* fen, const std::string& moves, const std::string& text) {
    if (!newGame(fen, false))
        return false;
    std::istringstream played(moves);
    for (std::string move; played >> move;)
        if (!playGameMove(textToMove(move.c_str())))
            return false;
    Move move = textToMove(text.c_str());
    return move != 0 && isLegalMove(move);
}
