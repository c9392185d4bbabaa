// The engine's command line, run as testers' tools run it: each form's
// output, standard error and exit status, and that no command touches the
// log in the working directory.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch.h"

namespace {

constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr char Usage[] = "usage: trovik [bench [DEPTH] | perft FEN DEPTH | --help | --version]\n";
constexpr char EarlierLog[] = "a log from an earlier game\n";

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) {
        if (c == '\'')
            text.append("'\\''");
        else
            text.push_back(c);
    }
    text.push_back('\'');
    return text;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with the arguments in a working directory of its own that
// holds a log from an earlier run, and checks that the log is there as it
// was and nothing beside it; standard error goes to a directory of its own.
Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
    ScratchDir work("trovik-cli"), errors("trovik-cli-err");
    Outcome result;
    EXPECT_TRUE(work.made() && errors.made());
    std::ofstream(work.file("Trovik.log")) << EarlierLog;
    std::string command = "cd " + quoted(work.path()) + " && exec " + quoted(program);
    for (const std::string& argument : arguments)
        command.append(" ").append(quoted(argument));
    command.append(" 2>").append(quoted(errors.file("stderr")));
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return result;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = fileText(errors.file("stderr"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Trovik.log"});
    EXPECT_EQ(fileText(work.file("Trovik.log")), EarlierLog);
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

// The version at the head of the package's changelog: "trovik (VERSION) ...".
std::string packageVersion() {
    const auto source = std::filesystem::path(TROVIK_TEST_DATA).parent_path().parent_path();
    std::string head = lines(fileText((source / "debian" / "changelog").string())).at(0);
    size_t open = head.find('('), close = head.find(')');
    return open < close && close != std::string::npos ? head.substr(open + 1, close - open - 1) : "";
}

// A bench line without its time: "12  d1d8    8099  nodes          61       0 ms".
std::string withoutTime(const std::string& line) {
    size_t count = line.find_first_not_of(' ', line.find("nodes") + 5);
    return line.substr(0, line.find(' ', count));
}

}  // namespace

TEST(CommandLine, VersionAndHelp) {
    Outcome version = run(TROVIK_BINARY, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Trovik " + packageVersion() + "\n");
    EXPECT_EQ(version.err, "");

    Outcome help = run(TROVIK_BINARY, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(Usage), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("perft FEN DEPTH"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST(CommandLine, PerftCountsTheLeaves) {
    Outcome start = run(TROVIK_BINARY, {"perft", StartFen, "3"});
    EXPECT_EQ(start.status, 0);
    EXPECT_EQ(start.out, "8902\n");
    EXPECT_EQ(start.err, "");
    // Kiwipete, whose castling, pins and en-passant captures a slip would miss.
    Outcome kiwipete =
        run(TROVIK_BINARY, {"perft", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "2"});
    EXPECT_EQ(kiwipete.status, 0);
    EXPECT_EQ(kiwipete.out, "2039\n");
}

TEST(CommandLine, PerftRefusesWhatItCannotRead) {
    struct Case {
        const char* fen;
        const char* depth;
        const char* error;
    };
    const Case cases[] = {
        {"8/8/8/8/8/8/8/8 w - -", "2", "illegal position: 8/8/8/8/8/8/8/8 w - -\n"},
        {StartFen, "two", "bad depth: two\n"},
        {StartFen, "-1", "bad depth: -1\n"},
    };
    for (const Case& c : cases) {
        Outcome refused = run(TROVIK_BINARY, {"perft", c.fen, c.depth});
        EXPECT_EQ(refused.status, 2) << c.fen << " " << c.depth;
        EXPECT_EQ(refused.out, "") << c.fen << " " << c.depth;
        EXPECT_EQ(refused.err, c.error) << c.fen << " " << c.depth;
    }
}

TEST(CommandLine, OtherArgumentsAreRefusedWithTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"go"},
        {"-h"},
        {""},
        {"--version", "x"},
        {"--help", "x"},
        {"bench", "1"},
        {"bench", "x"},
        {"bench", "4x"},
        {"bench", "128"},
        {"bench", "4", "1"},
        {"perft"},
        {"perft", StartFen},
        {"perft", StartFen, "2", "x"},
        {"BENCH"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments)
            shown.append("[").append(argument).append("]");
        Outcome refused = run(TROVIK_BINARY, arguments);
        EXPECT_EQ(refused.status, 2) << shown;
        EXPECT_EQ(refused.out, "") << shown;
        EXPECT_EQ(refused.err, Usage) << shown;
    }
}

// The engine's bench searches trovik-tools bench's positions alike: the same
// lines but for their times, and the same total, with the speed just before it.
TEST(CommandLine, BenchMatchesTheTools) {
    Outcome engine = run(TROVIK_BINARY, {"bench", "4"});
    Outcome tools = run(TROVIK_TOOLS, {"bench", "4"});
    EXPECT_EQ(engine.status, 0);
    EXPECT_EQ(tools.status, 0);
    EXPECT_EQ(engine.err, "");
    std::vector<std::string> ours = lines(engine.out), theirs = lines(tools.out);
    ASSERT_GE(ours.size(), 3u);
    ASSERT_EQ(ours.size(), theirs.size());
    const size_t positions = ours.size() - 2;
    for (size_t i = 0; i < positions; ++i)
        EXPECT_EQ(withoutTime(ours[i]), withoutTime(theirs[i]));
    EXPECT_EQ(ours[positions].rfind("Nodes/second: ", 0), 0u) << ours[positions];
    EXPECT_EQ(ours[positions].find_first_not_of("0123456789", 14), std::string::npos) << ours[positions];
    EXPECT_EQ(ours.back().rfind("Nodes searched: ", 0), 0u);
    EXPECT_EQ(ours.back(), theirs.back());
}
