// Values typed into the host's parameter fields: the text goes to the plug-in's
// edit controller and comes back as a value, which the host then shows again.

#include "HostFixture.h"

#include <iterator>
#include <vector>

namespace dravlin::host
{
namespace
{
struct ShownTexts
{
    int index; // in the host's parameter list
    std::vector<const char*> texts;
};

// Texts the host shows, from each end of the range and in between.
const ShownTexts shownTexts[] {
    { 0,  { "5 ms", "12 ms", "29 ms", "85 ms" } },
    { 1,  { "150 Hz", "220 Hz", "451 Hz", "600 Hz" } },
    { 2,  { "0 %", "1 %", "40 %", "75 %", "100 %" } },
    { 3,  { "0 %", "60 %", "99 %" } },
    { 4,  { "10 ms", "121 ms", "333 ms", "500 ms" } },
    { 5,  { "FRI", "1/32", "1/16", "1/8", "1/4" } },
    { 6,  { "0.0 ms", "0.1 ms", "12.3 ms", "39.9 ms", "40.0 ms" } },
    { 7,  { "0 %", "20 %", "37 %" } },
    { 8,  { "50 %", "67 %", "100 %" } },
    { 9,  { "13 %", "35 %", "100 %" } },
    { 10, { "-24.0", "-9.5", "-0.1", "0.0", "6.0" } },
};

class TypedValues : public HostedPlugin {};
} // namespace

TEST_F (TypedValues, EveryShownTextTypedBackShowsTheSameText)
{
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), (int) std::size (shownTexts));

    for (const auto& row : shownTexts)
    {
        const auto* p = params[row.index];
        SCOPED_TRACE (p->getName (1024));

        for (const char* text : row.texts)
            EXPECT_EQ (p->getText (p->getValueForText (text), 1024), juce::String (text));
    }
}

TEST_F (TypedValues, PercentIsReadAsPercentWithOrWithoutTheSign)
{
    auto* kondens = findParameter (*plugin, "Kondens");
    ASSERT_NE (kondens, nullptr);

    for (const char* text : { "75 %", "75%", "75", " 75 % " })
        EXPECT_NEAR (kondens->getValueForText (text), 0.75f, 1.0e-6f) << '"' << text << '"';
}
} // namespace dravlin::host
