#pragma once

// Runs a program to its end with a time limit, the way the Ardour tests run
// ardour7-lua and Ardour's plug-in scanner: own environment, output to a
// file, its own process group so that a hang can be ended completely.

#include <chrono>
#include <string>
#include <vector>

namespace dravlin::ardour
{

struct ChildExit
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;  // when the program ended by itself
    int signal = 0;     // the signal that ended it, if one did (a crash)
    std::string output; // its standard output and error, interleaved

    bool crashed() const { return started && ! timedOut && signal != 0; }
    bool succeeded() const { return started && ! timedOut && signal == 0 && exitCode == 0; }

    // "exit status 1", "killed by signal 11 (Segmentation fault)", ...
    std::string describe() const;
};

// The current environment with each NAME=value of `overrides` set and each
// name in `removed` taken out.
std::vector<std::string> environmentWith (const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed);

// Runs argv[0] (a path) with argv and the given environment, stdin from
// /dev/null, stdout and stderr into outputFile. After `limit` the whole
// process group is killed and the result says timedOut.
ChildExit runChild (const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment,
                    std::chrono::seconds limit,
                    const std::string& outputFile);

} // namespace dravlin::ardour
