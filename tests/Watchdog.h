#pragma once

// Ends the test program with a failure when what it watches has not ended in
// time: a deadlock cannot be undone from inside, and the rest of the suite must
// not hang behind it. Plain C++, for any test program.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class Watchdog
{
public:
    // Watches `what` until the next watch() or the watchdog's end.
    Watchdog (std::chrono::seconds limitToUse, std::string what)
        : limit (limitToUse), watched (std::move (what)), thread ([this] { run(); })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock lock (mutex);
            done = true;
        }

        changed.notify_all();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    // Starts the limit anew, for `what`.
    void watch (std::string what)
    {
        const std::scoped_lock lock (mutex);
        watched = std::move (what);
        ++started;
        changed.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock (mutex);

        for (;;)
        {
            const auto seen = started;

            if (! changed.wait_for (lock, limit, [&] { return done || started != seen; }))
            {
                std::printf ("[  FAILED  ] %s has not ended after %d s: two threads wait for each other\n",
                             watched.c_str(), (int) limit.count());
                std::fflush (stdout);
                std::_Exit (1);
            }

            if (done)
                return;
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string watched;
    unsigned long long started = 0;
    bool done = false;
    std::thread thread;  // last: it uses the members above
};
