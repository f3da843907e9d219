// Choosing programs in Ardour. Ardour offers the factory programs as presets
// and sends the plug-in a program change for each choice. What is exported
// next must sound like the last program chosen, and what Ardour shows and
// saves must agree with it.
//
// The reference is a render of the same values set through Ardour's controls
// in another session and process. The steps export before anything reads or
// saves: in Ardour, reading a parameter or saving sends Ardour's own values
// to the plug-in, which would hide a plug-in that plays something else than
// what it reports.

#include "Checks.h"

#include <gtest/gtest.h>

namespace dravlin::ardour
{
namespace
{

struct ProgramChoices
{
    const char* name;
    std::vector<const Program*> chosen;  // the last one is what must play
};

void PrintTo (const ProgramChoices& choices, std::ostream* out)
{
    *out << choices.name;
}

class ArdourProgramChange : public ::testing::TestWithParam<ProgramChoices>
{
protected:
    static void SetUpTestSuite()
    {
        if (ardour().pluginUid().empty())
            return;

        reference = ardour().newPath ("hisschakt-set", ".wav");
        referenceRun = renderReference (hisschakt.settings, { reference });
    }

    static inline juce::File reference;
    static inline StepsResult referenceRun;
};

TEST_P (ArdourProgramChange, ExportAndSavedSessionFollowTheLastProgram)
{
    ASSERT_FALSE (ardour().pluginUid().empty()) << "the scanner did not find the plug-in";
    ASSERT_TRUE (referenceRun.ok()) << "reference: " << referenceRun.failure();

    const auto session = ardour().newPath ("programs");
    const auto exported = ardour().newPath ("programs", ".wav");
    auto steps = std::vector<std::string> { "new " + pathOf (session), "insert " + ardour().pluginUid() };

    for (const auto* program : GetParam().chosen)
        steps.push_back (std::string ("preset ") + program->name);

    steps.insert (steps.end(), { "export " + pathOf (exported), "save", "read" });

    const auto result = ardour().run (steps);
    ASSERT_TRUE (result.ok()) << result.failure();

    const auto& last = *GetParam().chosen.back();
    EXPECT_TRUE (soundsLike (exported, reference));
    EXPECT_TRUE (viewHolds (result, last.settings));
    EXPECT_TRUE (savedInsertHolds (readSavedInsert (session.getChildFile ("dravlin.ardour")), last.index, last.settings));
}

INSTANTIATE_TEST_SUITE_P (Choices, ArdourProgramChange,
                          ::testing::Values (ProgramChoices { "Hisschakt", { &hisschakt } },
                                             ProgramChoices { "GruvortThenHisschakt", { &gruvort, &hisschakt } }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace dravlin::ardour
