/*
 * Keeps the one log stream, built on first use, which fails quietly on writes while no file is
 * open.
 */
#include <fstream>

#include "platform/platform.h"

std::mutex logMutex;

static std::ofstream& logFile() {
    static std::ofstream file;
    return file;
}

void openLog(const char* fileName) { logFile().open(fileName, std::ios::out | std::ios::trunc); }

std::ostream& logStream() { return logFile(); }

// The base stays set on the stream, so std::dec must follow for later entries.
void logKey(uint64_t key) { logEntry(std::hex, uint32_t(key >> 32), " ", uint32_t(key), std::dec); }
