/*
 * Starts a program with posix_spawn and waits for it under a deadline, gathering how it ended into
 * a ChildExit. environmentWith builds the environment vector that a caller passes to runChild.
 * runChild turns argv and the environment into null-terminated char* arrays, redirects the child's
 * stdin, stdout and stderr, and puts the child in a new process group. It then polls waitpid every
 * 20 ms until the child ends or the deadline passes, and on a timeout it kills the whole group.
 * The output file is the only channel for the child's output and is read back once the child has
 * finished.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The POSIX list of this process's NAME=value strings, which environmentWith copies from.
extern char** environ;

namespace dravlin::ardour
{

// The order matters: a timed-out child is killed with SIGKILL, but its status is never decoded, so
// the timeout message must come before the signal check. exitCode stays -1 when no branch set it.
std::string ChildExit::describe() const
{
    if (! started)
        return "could not be started";

    if (timedOut)
        return "did not finish in time (killed)";

    if (signal != 0)
        return "killed by signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";

    return "exit status " + std::to_string (exitCode);
}

std::vector<std::string> environmentWith (const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed)
{
    // The name is the text before the first '='. An entry with no '=' is its own name, since find
    // gives npos and substr then takes the whole string.
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=')); };

    // True for a name that an override sets or that `removed` lists, so the inherited entry is
    // dropped. With overrides {"A=1"}, an inherited A=0 is left out and A=1 is appended, so A
    // never appears twice.
    const auto replaced = [&] (const std::string& name)
    {
        for (const auto& entry : overrides)
            if (nameOf (entry) == name)
                return true;

        for (const auto& gone : removed)
            if (gone == name)
                return true;

        return false;
    };

    std::vector<std::string> result;

    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! replaced (nameOf (*entry)))
            result.emplace_back (*entry);

    // Overrides go last, in their own order. They are added unconditionally, so an override whose
    // name is also in `removed` is still present.
    result.insert (result.end(), overrides.begin(), overrides.end());
    return result;
}

namespace
{
// The pointers point into the strings' own buffers, so `strings` must outlive them and must not be
// resized. The trailing nullptr is the terminator that argv and envp arrays require.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;

    for (auto& s : strings)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);
    return pointers;
}

std::string readWholeFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

ChildExit runChild (const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment,
                    std::chrono::seconds limit,
                    const std::string& outputFile)
{
    ChildExit result;

    // The vectors are copied because data() must yield non-const char*, and the caller's vectors
    // are const.
    auto args = argv;
    auto env = environment;
    const auto argPointers = pointersTo (args);
    const auto envPointers = pointersTo (env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // stdin comes from /dev/null, so a child that reads input gets end of file instead of
    // blocking.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The dup2 runs after the open, so stderr shares stdout's open file and offset, and the two
    // streams interleave in the order they are written.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // A process group of 0 makes the child the leader of a new group whose ID equals its pid. That
    // is what lets kill(-pid) also reach every process the child starts.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = 0;
    const int error = posix_spawn (&pid, argPointers[0], &actions, &attributes,
                                   argPointers.data(), envPointers.data());

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    // posix_spawn returns the error number itself rather than setting errno. The result stays not
    // started, and its output carries the reason.
    if (error != 0)
    {
        result.output = std::string ("posix_spawn: ") + std::strerror (error);
        return result;
    }

    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;

    for (;;)
    {
        // With WNOHANG the call returns 0 while the child still runs. A negative result other than
        // EINTR also ends the loop.
        const auto done = waitpid (pid, &status, WNOHANG);

        if (done == pid || (done < 0 && errno != EINTR))
            break;

        if (std::chrono::steady_clock::now() > deadline)
        {
            result.timedOut = true;
            // A negative pid signals the whole process group. The blocking waitpid then reaps the
            // killed child.
            kill (-pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }

        // Because the loop polls every 20 ms, the deadline is overshot by at most about one sleep.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    if (! result.timedOut)
    {
        if (WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            result.signal = WTERMSIG (status);
    }

    // The file is read only after the child has ended, so it is complete. It is read on a timeout
    // too.
    result.output = readWholeFile (outputFile);
    return result;
}

} // namespace dravlin::ardour
