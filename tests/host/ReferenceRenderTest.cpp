// A reference render that builds of the plug-in for other platforms are
// compared with: a fresh instance (first preset, 0 dB), stereo at 48 kHz in
// blocks of 512, fed the deterministic test signal of makeTestSignal for
// three seconds.
//
// With DRAVLIN_DUMP_OUTPUT=<file> in the environment the output is written
// there as raw 32-bit little-endian floats, stereo interleaved (L R L R ...),
// 144000 frames.

#include "HostFixture.h"

namespace dravlin::host
{
namespace
{
constexpr double referenceRate = 48000.0;
constexpr int referenceBlock = 512;
constexpr int referenceFrames = 3 * 48000;

juce::AudioBuffer<float> referenceRender()
{
    auto instance = createInstance (referenceRate, referenceBlock);

    if (instance == nullptr || ! prepare (*instance, 2, 2, referenceRate, referenceBlock))
        return {};

    auto output = render (*instance, makeTestSignal (2, referenceFrames, referenceRate), 2, referenceBlock);
    instance->releaseResources();
    return output;
}
} // namespace

TEST (ReferenceRender, IsRepeatableAndWrittenOnRequest)
{
    const auto first = referenceRender();
    const auto second = referenceRender();
    ASSERT_EQ (first.getNumSamples(), referenceFrames);
    ASSERT_EQ (second.getNumSamples(), referenceFrames);

    // Two fresh instances make the very same samples.
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < referenceFrames; ++i)
            differing += first.getSample (ch, i) != second.getSample (ch, i) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    const auto stats = analyse (first);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.energy, 0.0);

    const auto path = juce::SystemStats::getEnvironmentVariable ("DRAVLIN_DUMP_OUTPUT", {});

    if (path.isEmpty())
        return;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();

    for (int i = 0; i < referenceFrames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (out.writeFloat (first.getSample (ch, i)));

    out.flush();
    EXPECT_EQ (file.getSize(), (juce::int64) referenceFrames * 2 * (juce::int64) sizeof (float));
}

} // namespace dravlin::host
