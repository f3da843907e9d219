// The plug-in as Ardour finds it: Ardour's scanner reads the bundle in
// ~/.vst3, and a session inserts it on a stereo track with its parameters and
// its factory programs, which Ardour offers as presets.

#include "Checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dravlin::ardour
{
namespace
{

TEST (ArdourScan, FindsTheStereoPlugIn)
{
    const auto& scan = ardour().scan();

    ASSERT_TRUE (scan.scanner.succeeded()) << scan.scanner.describe() << "\n" << scan.scanner.output;
    EXPECT_EQ (scan.name, "DRAVLIN");
    EXPECT_EQ (scan.vendor, "Zandrivelt AUDIO");
    EXPECT_EQ (scan.uid.size(), 32u);
    EXPECT_EQ (scan.inputs, 2);
    EXPECT_EQ (scan.outputs, 2);
}

TEST (ArdourInsert, ShowsTheParametersAndTheFactoryPrograms)
{
    ASSERT_FALSE (ardour().pluginUid().empty()) << "the scanner did not find the plug-in";

    const auto session = ardour().newPath ("insert");
    const auto result = ardour().run ({ "new " + pathOf (session),
                                        "insert " + ardour().pluginUid(), "describe" });
    ASSERT_TRUE (result.ok()) << result.failure();

    // Ardour lists the plug-in's eleven parameters and JUCE's bypass, and
    // leaves out the program parameter. Every range is 0..1: Ardour uses the
    // plug-in's plain values, which for a JUCE plug-in are the normalised ones.
    std::vector<std::string> expected;

    for (int i = 0; i < (int) parameterLabels.size(); ++i)
        expected.push_back (std::to_string (i) + " 0 1 " + parameterLabels[(size_t) i]);

    expected.push_back ("11 0 1 Bypass");
    EXPECT_THAT (result.reportsOf ("parameter"), ::testing::ElementsAreArray (expected));

    const auto presets = result.reportsOf ("preset");
    ASSERT_EQ (presets.size(), 40u);

    for (const auto* program : { &ventilror, &hisschakt, &gruvort })
        EXPECT_EQ (presets[(size_t) program->index], std::to_string (program->index) + " " + program->name);
}

} // namespace
} // namespace dravlin::ardour
