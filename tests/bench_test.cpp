#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The node total of `trovik-tools bench 6`: the search's signature at depth 6,
// not at bench's default depth of 7, whose total the README gives and commit
// messages name. Depth 6 takes about a second in a release build and stays
// bearable under the thread sanitizer, where depth 7 takes half a minute. A
// change to the search that moves the count must update both.
constexpr int BenchDepth = 6;
constexpr char BenchSignature[] = "Nodes searched: 2671504\n";

// The signature with Selective search on (bench-selective), at the same depth.
constexpr char SelectiveSignature[] = "Nodes searched: 95033\n";

// With both Selective search and Full evaluation on (bench-selective -f): a
// new table of weights moves it.
constexpr char FullSelectiveSignature[] = "Nodes searched: 80704\n";

// The last line of a trovik-tools command.
static std::string lastLine(const std::string& arguments) {
    std::string command = "'" TROVIK_TOOLS "' " + arguments;
    std::FILE* tool = popen(command.c_str(), "r");
    EXPECT_NE(tool, nullptr);
    std::string last;
    char line[256];
    while (tool && std::fgets(line, sizeof line, tool))
        last = line;
    EXPECT_EQ(tool ? pclose(tool) : -1, 0);
    return last;
}

TEST(Bench, SignatureIsPinned) { EXPECT_EQ(lastLine("bench " + std::to_string(BenchDepth)), BenchSignature); }

TEST(Bench, SelectiveSignatureIsPinned) {
    EXPECT_EQ(lastLine("bench-selective " + std::to_string(BenchDepth)), SelectiveSignature);
}

TEST(Bench, FullEvaluationSignatureIsPinned) {
    EXPECT_EQ(lastLine("bench-selective -f " + std::to_string(BenchDepth)), FullSelectiveSignature);
}
