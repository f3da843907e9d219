// The host test program: the main thread becomes JUCE's message thread, as
// in a real host, and runs every test.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdio>

#if JUCE_LINUX
 #include <dlfcn.h>

namespace
{
// Under a bare Xvfb (no window manager) the X server reports harmless errors;
// Xlib's default handler would end the process. This program is not a JUCE
// application, so JUCE installs no handler of its own.
int logXError (void*, void*)
{
    std::fprintf (stderr, "host_tests: X error ignored\n");
    return 0;
}

void prepareWindowSystem()
{
    // Loaded by name so that the program needs no X at link time; the
    // process shares this libX11 with JUCE and with the plug-in.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (x11 == nullptr)
        return;

    using InitThreads = int (*)();
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // Must come before any other Xlib call in the process.
    if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
        initThreads();

    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setErrorHandler (&logXError);
}
} // namespace
#else
namespace
{
void prepareWindowSystem() {}
} // namespace
#endif

int main (int argc, char** argv)
{
    prepareWindowSystem();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
