/*
 * Builds ardour7-lua step lists and checks a run's results against expected settings. Plain values
 * become normalised ones for "set" steps. The values a "read" shows and Ardour's saved port copy
 * are compared in normalised terms, the plug-in's own saved block in plain terms, and exported
 * audio against a reference render of the same settings.
 */
#include "Checks.h"

#include "ExportedAudio.h"

#include <cmath>
#include <cstdio>

namespace dravlin::ardour
{

namespace
{
// Like renders of the same settings (see renderReference) differ by float
// rounding only, up to about 1e-5 here: a program reaches a value by another
// path than a host's control. A wrong program or a wrong value is off by
// 1e-2 or more.
constexpr float audioTolerance = 1.0e-4f;

// Normalised values pass through text with nine significant digits.
constexpr float normalisedTolerance = 1.0e-6f;

// The saved block holds plain values as the plug-in records them.
constexpr double plainTolerance = 1.0e-3;

// %.9g gives enough digits for any float to read back as the same float.
std::string text (float value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof buffer, "%.9g", value);
    return buffer;
}
} // namespace

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The step carries the parameter's index and its normalised value, not the plain one.
std::string setStep (const std::string& id, float plainValue)
{
    const int index = parameterIndex (id);
    return "set " + std::to_string (index) + " " + text (normalised (index, plainValue));
}

std::vector<std::string> setSteps (const Settings& settings)
{
    std::vector<std::string> steps;

    // One step for each of the ten settings.plain entries, in parameterIds order.
    for (size_t i = 0; i < 10; ++i)
        steps.push_back (setStep (parameterIds[i], settings.plain[i]));

    return steps;
}

StepsResult renderReference (const Settings& settings, const std::vector<juce::File>& wavFiles)
{
    // newPath never returns an existing path, so each reference gets a fresh session.
    auto steps = std::vector<std::string> { "new " + pathOf (ardour().newPath ("reference")),
                                            "insert " + ardour().pluginUid() };
    const auto sets = setSteps (settings);
    steps.insert (steps.end(), sets.begin(), sets.end());

    for (const auto& file : wavFiles)
    {
        // Compares addresses, so only the first element skips the read, even if a later file has
        // the same path.
        if (&file != &wavFiles.front())
            steps.push_back ("read");

        steps.push_back ("export " + pathOf (file));
    }

    return ardour().run (steps);
}

::testing::AssertionResult viewHolds (const StepsResult& result, const Settings& settings)
{
    const auto values = result.values();
    auto failure = ::testing::AssertionFailure() << "Ardour shows other values:";
    // Too few values fail the check even when every value that was read matches; the loop compares
    // only the indices both sides have.
    bool ok = values.size() >= parameterIds.size();

    for (size_t i = 0; i < parameterIds.size() && i < values.size(); ++i)
    {
        const float expected = normalised ((int) i, settings.plain[i]);

        // Written as a negated less-or-equal so that a NaN fails; values() gives NaN for an index
        // that has no report.
        if (! (std::abs (values[i] - expected) <= normalisedTolerance))
        {
            ok = false;
            failure << "\n  " << parameterIds[i] << ": " << values[i] << " instead of " << expected
                    << " (" << settings.plain[i] << " plain)";
        }
    }

    if (values.size() < parameterIds.size())
        failure << "\n  only " << values.size() << " values were read";

    return ok ? ::testing::AssertionSuccess() : failure;
}

::testing::AssertionResult savedInsertHolds (const SavedInsert& saved, int program, const Settings& settings)
{
    // Without a valid block nothing else can be compared, and the error text is the whole failure.
    if (! saved.found || ! saved.block.valid)
        return ::testing::AssertionFailure() << saved.error;

    auto failure = ::testing::AssertionFailure() << "the saved insert disagrees:";
    bool ok = true;

    if (saved.block.program != program)
    {
        ok = false;
        failure << "\n  the plug-in's block says program " << saved.block.program << " instead of " << program;
    }

    for (size_t i = 0; i < parameterIds.size(); ++i)
    {
        const auto found = saved.block.values.find (parameterIds[i]);

        if (found == saved.block.values.end())
        {
            ok = false;
            failure << "\n  the plug-in's block has no " << parameterIds[i];
        }
        else if (! (std::abs (found->second - settings.plain[i]) <= plainTolerance))
        {
            ok = false;
            failure << "\n  the plug-in's block: " << parameterIds[i] << " = " << found->second
                    << " instead of " << settings.plain[i];
        }

        const float expected = normalised ((int) i, settings.plain[i]);

        // Ardour's copy is checked only where a port exists; fewer ports than parameters does not
        // fail by itself.
        if (i < saved.ports.size() && ! (std::abs (saved.ports[i] - expected) <= normalisedTolerance))
        {
            ok = false;
            failure << "\n  Ardour's copy: " << parameterIds[i] << " = " << saved.ports[i]
                    << " instead of " << expected;
        }
    }

    return ok ? ::testing::AssertionSuccess() : failure;
}

::testing::AssertionResult soundsLike (const juce::File& exported, const juce::File& reference)
{
    const auto audio = readExport (exported);
    const auto expected = readExport (reference);

    // Either failed read ends the check, and the failure carries both reads' error texts.
    if (! audio.valid || ! expected.valid)
        return ::testing::AssertionFailure() << audio.error << expected.error;

    // Two silent renders would prove nothing.
    if (! (expected.energyFrom (0.0) > 1.0e-3))
        return ::testing::AssertionFailure() << reference.getFullPathName() << " is silent";

    const auto difference = compare (audio, expected);

    // Passes only when the renders can be compared at all and the largest difference stays within
    // audioTolerance; otherwise the failure describes the difference at the reference's sample
    // rate.
    if (difference.comparable && difference.largest <= audioTolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << exported.getFileName() << " does not sound like "
                                         << reference.getFileName() << ": "
                                         << difference.describe (expected.sampleRate);
}

} // namespace dravlin::ardour
