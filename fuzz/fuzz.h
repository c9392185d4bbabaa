// What the fuzz targets share: a fault that no sanitizer sees is reported
// and ends the run, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fuzzFault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz fault: %s: %s\n", what, detail.c_str());
    std::abort();
}
