#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The node total of `trovik-tools bench 6`: the search's signature at depth 6,
// not at bench's default depth of 7, whose total the README gives and commit
// messages name. Depth 6 takes about a second in a release build and stays
// bearable under the thread sanitizer, where depth 7 takes half a minute. A
// change to the search that moves the count must update both.
constexpr int BenchDepth = 6;
constexpr char BenchSignature[] = "Nodes searched: 2684620\n";

TEST(Bench, SignatureIsPinned) {
    std::string command = "'" TROVIK_TOOLS "' bench " + std::to_string(BenchDepth);
    std::FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::string last;
    char line[256];
    while (std::fgets(line, sizeof line, tool))
        last = line;
    EXPECT_EQ(pclose(tool), 0);
    EXPECT_EQ(last, BenchSignature);
}
