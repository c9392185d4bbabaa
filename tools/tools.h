// Developer tools, one subcommand each. Every routine returns the exit status.
#pragma once

int runPerft(int argc, char** argv);
int runDivide(int argc, char** argv);
int runBench(int argc, char** argv);
int runBenchLines(int argc, char** argv);
int runBenchSelective(int argc, char** argv);
int runMakebook(int argc, char** argv);
int runDatagen(int argc, char** argv);
int runTune(int argc, char** argv);
