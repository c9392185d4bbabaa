// Runs the built engine in a temporary directory and talks to it through
// pipes, as a front end does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Sanitized builds run the engine many times slower, so a wall-clock bound
// that only a release build keeps is widened by this much there.
#ifdef TROVIK_SANITIZED
inline constexpr long SanitizerSlackMs = 2000;
#else
inline constexpr long SanitizerSlackMs = 0;
#endif

struct EngineProcess {
    pid_t pid = -1;
    int input = -1;    // the engine's standard input
    int output = -1;   // its standard output
    std::string directory;
    std::string pending;
};

inline std::string makeTempDirectory() {
    char name[] = "/tmp/trovik-test-XXXXXX";
    return mkdtemp(name) ? name : "";
}

// The book the build compiles beside the engine.
inline std::string shippedBook() {
    return (std::filesystem::path(TROVIK_BINARY).parent_path() / "Trovik.book").string();
}

// Starts the engine in a new temporary directory, with a copy of the given
// book there when one is named.
inline bool startEngine(EngineProcess& engine, const std::string& book = "") {
    engine.directory = makeTempDirectory();
    if (engine.directory.empty())
        return false;
    if (!book.empty())
        std::filesystem::copy_file(book, engine.directory + "/Trovik.book");
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0)
        return false;
    engine.pid = fork();
    if (engine.pid == 0) {
        dup2(toEngine[0], 0);
        dup2(fromEngine[1], 1);
        dup2(fromEngine[1], 2);   // as the real front end joins them
        close(toEngine[1]);
        close(fromEngine[0]);
        if (chdir(engine.directory.c_str()) != 0)
            _exit(127);
        execl(TROVIK_BINARY, TROVIK_BINARY, (char*)nullptr);
        _exit(127);
    }
    close(toEngine[0]);
    close(fromEngine[1]);
    engine.input = toEngine[1];
    engine.output = fromEngine[0];
    signal(SIGPIPE, SIG_IGN);
    return engine.pid > 0;
}

inline void send(EngineProcess& engine, const std::string& text) {
    ssize_t written = write(engine.input, text.data(), text.size());
    (void)written;
}

inline void closeInput(EngineProcess& engine) {
    if (engine.input >= 0)
        close(engine.input);
    engine.input = -1;
}

// The next line of output without its line feed; false on time-out or end.
inline bool readLine(EngineProcess& engine, std::string& line, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = engine.pending.find('\n');
        if (end != std::string::npos) {
            line = engine.pending.substr(0, end);
            engine.pending.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd poller = {engine.output, POLLIN, 0};
        if (poll(&poller, 1, int(left)) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(engine.output, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        engine.pending.append(buffer, size_t(n));
    }
}

// Reads lines until one starts with the prefix; false if none comes in time.
inline bool readUntil(EngineProcess& engine, const std::string& prefix, std::string& line,
                      int timeoutMs = 10000) {
    while (readLine(engine, line, timeoutMs))
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Everything the engine still prints until it closes its output.
inline std::string readRest(EngineProcess& engine, int timeoutMs = 10000) {
    std::string all = engine.pending, line;
    engine.pending.clear();
    while (readLine(engine, line, timeoutMs))
        all += line + "\n";
    all += engine.pending;
    engine.pending.clear();
    return all;
}

// The exit status, or -1 when the engine has not ended in time (it is then killed).
inline int waitExit(EngineProcess& engine, int timeoutMs = 10000) {
    closeInput(engine);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(engine.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(engine.pid, SIGKILL);
            waitpid(engine.pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    close(engine.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends the handshake and waits until the engine has finished it.
inline bool handshake(EngineProcess& engine) {
    send(engine, "xboard\nprotover 2\n");
    std::string line;
    return readUntil(engine, "feature done=1", line);
}

// Waits until the engine has acted on everything sent before: no piece can
// ever move from a1 to h3, so the engine refuses the move at once and
// changes nothing. A "ping" would serve, once the engine has one.
inline bool sync(EngineProcess& engine) {
    send(engine, "a1h3\n");
    std::string line;
    return readUntil(engine, "Illegal move: a1h3", line);
}

inline std::string readLog(const EngineProcess& engine) {
    std::ifstream file(engine.directory + "/Trovik.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void removeDirectory(const EngineProcess& engine) {
    std::error_code ignored;
    std::filesystem::remove_all(engine.directory, ignored);
}
