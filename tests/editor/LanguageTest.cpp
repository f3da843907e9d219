/*
 * Tests the translation table and the language functions: translate, translateComponentTree,
 * loadLanguageChoice, flipLanguageChoice and the settings file. The LanguageTest fixture swaps the
 * two system-language source function pointers for functions that return forced strings, so a load
 * sees only the forced locale and whatever a test stores. It also clears the choice flags and
 * gives each test a new, empty HOME. TearDown puts the original sources back and marks no choice
 * as made. For that to work, SetUp must save the sources before it replaces them.
 */
#include "EditorTestSupport.h"
#include "editor/DiceButton.h"
#include "editor/Language.h"
#include "editor/TranslationTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// The table and the literals hold UTF-8 bytes. Decoding them makes letters like Å compare as
// single characters.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// These live at namespace level because the language sources are plain function pointers, which
// cannot capture state. forceSystemLanguage writes them, and forcedUser and forcedDisplay read
// them.
juce::String forcedUserLanguage, forcedDisplayLanguage;
juce::String forcedUser() { return forcedUserLanguage; }
juce::String forcedDisplay() { return forcedDisplayLanguage; }

// Every test starts with no choice made, a system that is neither Swedish nor
// English-forced, and an empty home folder.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new home comes first, so no settings file from an earlier test can decide the
        // language.
        home = useFreshHome();
        systemUserLanguage = userLanguageSource;
        systemDisplayLanguage = displayLanguageSource;
        userLanguageSource = &forcedUser;
        displayLanguageSource = &forcedDisplay;
        // The English flag is left true but marked as not initialised. translate must then still
        // return its input, as the second translate case checks.
        forceSystemLanguage ("en", "en-GB");
        languageInitialised = false;
        englishFlag() = true;
    }

    void TearDown() override
    {
        // Restores the saved pointers, so later suites read the real system language again.
        userLanguageSource = systemUserLanguage;
        displayLanguageSource = systemDisplayLanguage;
        languageInitialised = false;
    }

    static void forceSystemLanguage (const juce::String& user, const juce::String& display)
    {
        forcedUserLanguage = user;
        forcedDisplayLanguage = display;
    }

    static void storeSettings (const juce::StringPairArray& values)
    {
        // Writes through the same options the editor uses, so the file lands where
        // loadLanguageChoice reads it.
        juce::PropertiesFile file (makeSettingsOptions());
        for (const auto& key : values.getAllKeys())
            file.setValue (key, values[key]);
        // A failing ASSERT inside a void helper ends only this helper. The calling test carries
        // on, with the failure recorded.
        ASSERT_TRUE (file.save());
    }

    static juce::String storedValue (const juce::String& key)
    {
        // The "<missing>" default tells an absent key apart from a key stored with an empty value.
        return juce::PropertiesFile (makeSettingsOptions()).getValue (key, "<missing>");
    }

    juce::File home;
    juce::String (*systemUserLanguage)() = nullptr;
    juce::String (*systemDisplayLanguage)() = nullptr;
};
} // namespace

// There are 43 distinct Swedish texts, and no English text equals any Swedish one. Translated
// output therefore never matches a row again, which the idempotence test below relies on.
TEST (TranslationTableTest, HoldsFortyThreeDistinctRowsThatCannotBeTranslatedTwice)
{
    std::set<std::string> swedish;
    for (const auto& row : translationTable)
        swedish.insert (row.swedish);

    EXPECT_EQ (swedish.size(), 43u);
    for (const auto& row : translationTable)
        EXPECT_EQ (swedish.count (row.english), 0u) << row.english;

    // The texts whose exact bytes matter most: the two spaces, the middle dot
    // U+00B7 and the en dash U+2013.
    EXPECT_EQ (utf8 (translationTable[1].swedish), "SKARV  L / R");
    EXPECT_EQ (utf8 (translationTable[1].english), "SPLIT  L / R");
    EXPECT_EQ (utf8 (translationTable[0].swedish), juce::String (juce::CharPointer_UTF8 ("R\xc3\x96REN \xc2\xb7 11 : 17 : 29 : 43")));
    EXPECT_TRUE (utf8 (translationTable[19].swedish).containsChar (0x2013));
    EXPECT_TRUE (utf8 (translationTable[19].english).containsChar (0x2013));
    EXPECT_EQ (utf8 (translationTable[42].english), "NUDGE");
}

TEST_F (LanguageTest, TranslateFollowsTheActiveLanguageAndTheTrimRule)
{
    struct Case { bool initialised; bool english; juce::String in; juce::String out; };
    const juce::String maker = utf8 (u8"VELDRAMOSSEN · ZANDRIVELT AUDIO");

    // The cases cover the gate on both flags, exact and case-sensitive matching, and the trim
    // rule. For example, "  KAST " is looked up as KAST and becomes ROLL, and the two leading
    // spaces and the trailing one are put back around it.
    const Case cases[] {
        { true,  false, "KAST", "KAST" },                       // Swedish chosen
        { false, true,  "KAST", "KAST" },                       // no choice made yet
        { true,  true,  "KAST", "ROLL" },
        { true,  true,  "  KAST ", "  ROLL " },                 // the text's own spaces stay
        { true,  true,  "\tKNUFF\n", "\tNUDGE\n" },
        { true,  true,  "KAST!", "KAST!" },                     // no partial matches
        { true,  true,  "kast", "kast" },                       // case-sensitive
        { true,  true,  "SKARV L / R", "SKARV L / R" },         // one space less
        { true,  true,  "SKARV  L / R", "SPLIT  L / R" },
        { true,  true,  "", "" },
        { true,  true,  "   ", "   " },
        { true,  true,  maker, maker },                         // no row
        { true,  true,  utf8 (u8"NIVÅ"), "LEVEL" },
        { true,  true,  utf8 (u8"KÄLLARKAMMARE · ASYMMETRISK TUNNEL"), utf8 (u8"BASEMENT CHAMBER · ASYMMETRIC TUNNEL") },
    };

    for (const auto& c : cases)
    {
        // Both flags are set directly, with no file involved, so only translate itself is tested.
        languageInitialised = c.initialised;
        englishFlag() = c.english;
        EXPECT_EQ (translate (c.in), c.out) << c.in << " english=" << c.english << " initialised=" << c.initialised;
    }
}

TEST_F (LanguageTest, EveryRowTranslatesAndTranslatingTwiceChangesNothing)
{
    chooseLanguage (true);

    for (const auto& row : translationTable)
    {
        const auto once = translate (utf8 (row.swedish));
        EXPECT_EQ (once, utf8 (row.english)) << row.swedish;
        // A second pass must give back the English text unchanged.
        EXPECT_EQ (translate (once), once) << row.english;
    }
}

TEST_F (LanguageTest, TreeWalkTranslatesEveryKindOfTextAndKeepsComboSelection)
{
    juce::Component root;
    juce::TextButton button (utf8 (u8"KAST"));
    button.setTooltip (utf8 (u8"Nytt rum, alltid inom genren"));
    juce::Label label ({}, utf8 (u8"LÄNGD"));
    juce::Slider slider;
    slider.setTooltip (utf8 (u8"Mättnad, bara på rummet. Det torra ljudet rörs inte."));
    juce::Component group;
    juce::ComboBox box;
    box.addSectionHeading (utf8 (u8"RÖR"));
    box.addItem ("INSUG FRI", 1);
    box.addItem ("SYNK 1/32", 2);
    box.setTextWhenNothingSelected ("PRESET");
    box.setTextWhenNoChoicesAvailable ("KAST");
    box.setSelectedId (1, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };

    // addChildComponent leaves the children hidden. The walk is still expected to translate them,
    // so visibility does not matter to it.
    root.addChildComponent (button);
    root.addChildComponent (label);
    root.addChildComponent (group);
    group.addChildComponent (slider);
    group.addChildComponent (box); // a grandchild: the walk goes depth first

    // With Swedish chosen, the walk must leave every text as it was.
    chooseLanguage (false);
    translateComponentTree (root);
    EXPECT_EQ (button.getButtonText(), "KAST");
    EXPECT_EQ (box.getItemText (0), "INSUG FRI");

    chooseLanguage (true);
    translateComponentTree (root);
    // Some of the updates land as posted messages, so the results are read only after the pending
    // messages have been delivered.
    runPendingMessages();

    EXPECT_EQ (button.getButtonText(), "ROLL");
    EXPECT_EQ (button.getTooltip(), "A new room, always within the genre");
    EXPECT_EQ (label.getText(), "LENGTH");
    EXPECT_EQ (slider.getTooltip(), "Saturation, only on the room. The dry sound is not touched.");

    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "INTAKE FREE");
    EXPECT_EQ (box.getItemText (1), "SYNC 1/32");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemId (1), 2);
    // The items are rewritten in place: ids and the selection stay the same, and onChange never
    // fires (changes stays 0). "PRESET" has no row, so the nothing-selected text stays, while the
    // no-choices text KAST becomes ROLL.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "INTAKE FREE");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "PRESET");
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "ROLL");
    EXPECT_EQ (changes, 0);

    // The heading is no item: the walk leaves it as it is.
    auto* menu = box.getRootMenu();
    bool sawSwedishHeading = false;
    // Walks the combo box's root menu to find its section header and checks that the heading text
    // is still Swedish.
    for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
        if (it.getItem().isSectionHeader)
            sawSwedishHeading = it.getItem().text == utf8 (u8"RÖR");
    EXPECT_TRUE (sawSwedishHeading);
}

TEST_F (LanguageTest, DiceTooltipIsTranslatedWhenTheDieIsBuilt)
{
    chooseLanguage (true);
    // The tooltip follows the language in force when the die is built, so each expectation builds
    // a new DiceButton.
    EXPECT_EQ (DiceButton().getTooltip(), "Roll the dice for just this section");
    EXPECT_EQ (DiceButton().getName(), "dice");

    chooseLanguage (false);
    EXPECT_EQ (DiceButton().getTooltip(), utf8 (u8"Släng tärningen för bara den här sektionen"));
}

TEST_F (LanguageTest, SettingsFileLivesInTheSeriesFolderUnderHome)
{
    // The path is built from the new home. That home is also where HOME points, because SetUp set
    // both.
    EXPECT_EQ (settingsFileUnderHome(), home.getChildFile ("Zandrivelt").getChildFile ("VELDRAMOSSEN.settings"));
}

TEST_F (LanguageTest, StoredChoiceOrSystemLanguageDecides)
{
    struct Case { const char* stored; const char* user; const char* display; bool english; };
    // Each case holds a stored value (null means no file), the user and display locales, and the
    // expected result. Only a stored "en", exactly, means English. Any other stored value means
    // Swedish. With nothing stored, Swedish is expected when either source names Swedish in any
    // letter case, and English otherwise, including when both are empty.
    const Case cases[] {
        { "en", "sv", "sv-SE", true },   // a stored choice beats the system
        { "sv", "en", "en-US", false },
        { "EN", "en", "en-US", false },  // only exactly "en" is English
        { " en", "en", "en-US", false },
        { "fr", "en", "en-US", false },
        { nullptr, "sv", "en-US", false },
        { nullptr, "SV", "", false },    // compared without regard to case
        { nullptr, "en", "sv-SE", false },
        { nullptr, "Swedish", "Swedish-Sweden", false }, // locale names, as Linux gives them
        { nullptr, "English", "English-United States", true },
        { nullptr, "en", "en-US", true },
        { nullptr, "", "", true },
    };

    for (const auto& c : cases)
    {
        // A new home for each case keeps the previous case's file out of this one.
        useFreshHome();
        if (c.stored != nullptr)
        {
            juce::StringPairArray values;
            values.set ("sprak", c.stored);
            storeSettings (values);
        }

        forceSystemLanguage (c.user, c.display);
        languageInitialised = false;
        // The flag starts opposite to the expected result, so a load that fails to set it shows
        // up.
        englishFlag() = ! c.english;

        loadLanguageChoice();

        const auto label = juce::String ("stored=") + (c.stored != nullptr ? c.stored : "<none>")
                         + " user=" + c.user + " display=" + c.display;
        EXPECT_TRUE (languageInitialised) << label;
        EXPECT_EQ (englishFlag(), c.english) << label;
        // When nothing was stored, the file must still not exist afterwards.
        EXPECT_EQ (settingsFileUnderHome().existsAsFile(), c.stored != nullptr) << label << ": reading creates no file";
    }
}

TEST_F (LanguageTest, ToggleFlipsTheProcessAndStoresTheChoiceKeepingOtherKeys)
{
    juce::StringPairArray values;
    values.set ("sprak", "sv");
    // An unrelated key must survive each rewrite of the file.
    values.set ("andraPluginet", "behall mig");
    storeSettings (values);

    loadLanguageChoice();
    ASSERT_FALSE (isEnglishActive());

    flipLanguageChoice();
    EXPECT_TRUE (isEnglishActive());
    EXPECT_EQ (storedValue ("sprak"), "en");
    EXPECT_EQ (storedValue ("andraPluginet"), "behall mig");
    EXPECT_TRUE (settingsFileUnderHome().loadFileAsString().trimStart().startsWith ("<?xml"));

    flipLanguageChoice();
    EXPECT_FALSE (isEnglishActive());
    EXPECT_EQ (storedValue ("sprak"), "sv");
    EXPECT_EQ (storedValue ("andraPluginet"), "behall mig");

    // A new editor reads what the toggle stored.
    englishFlag() = true;
    loadLanguageChoice();
    EXPECT_FALSE (isEnglishActive());
}

TEST_F (LanguageTest, ToggleBeforeAnyChoiceGivesEnglish)
{
    // Even with a Swedish flag waiting, no choice has been made yet.
    englishFlag() = false;
    // Flipping while uninitialised must give English and store "en".
    flipLanguageChoice();
    EXPECT_TRUE (isEnglishActive());
    EXPECT_EQ (storedValue ("sprak"), "en");
}

TEST_F (LanguageTest, UnwritableSettingsFolderStillSwitchesTheOpenEditorOnly)
{
    // A plain file where the settings folder should be: the folder cannot be
    // created, whoever runs the test.
    ASSERT_TRUE (home.getChildFile ("Zandrivelt").replaceWithText ("not a folder"));
    forceSystemLanguage ("sv", "sv-SE");

    loadLanguageChoice();
    ASSERT_FALSE (isEnglishActive());

    // The save fails, but the process-wide state still flips, so the open editor translates.
    flipLanguageChoice();
    EXPECT_TRUE (isEnglishActive());
    EXPECT_EQ (translate ("KAST"), "ROLL");

    // Nothing was stored, so the next load falls back to the forced Swedish locale, and the
    // blocking file is left as it was.
    loadLanguageChoice(); // the next editor
    EXPECT_FALSE (isEnglishActive());
    EXPECT_TRUE (home.getChildFile ("Zandrivelt").existsAsFile());
}
