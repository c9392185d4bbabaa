#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The last line of `trovik-tools bench 4`: the node total.
static std::string benchSignature() {
    std::FILE* tool = popen(TROVIK_TOOLS " bench 4", "r");
    if (!tool)
        return "";
    std::string last;
    char line[256];
    while (std::fgets(line, sizeof line, tool))
        last = line;
    return pclose(tool) == 0 ? last : "";
}

TEST(Bench, SignatureIsTheSameOnEveryRun) {
    std::string first = benchSignature();
    EXPECT_EQ(first.rfind("Nodes searched: ", 0), 0u) << first;
    EXPECT_EQ(benchSignature(), first);
}
