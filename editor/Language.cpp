#include "Language.h"
#include "SystemLanguage.h"
#include "TranslationTable.h"

bool languageInitialised = false;

#if JUCE_LINUX || JUCE_BSD
// JUCE reads these on Linux with setlocale (LC_ALL, "") and leaves the host's
// process in the user's locale (decimal commas in a host's session files).
// The environment names one messages language: both sources give it.
juce::String (*userLanguageSource)() = &messagesLanguageFromEnvironment;
juce::String (*displayLanguageSource)() = &messagesLanguageFromEnvironment;
#else
// Elsewhere JUCE asks the system's own locale services, which leave the C
// locale alone.
juce::String (*userLanguageSource)() = &juce::SystemStats::getUserLanguage;
juce::String (*displayLanguageSource)() = &juce::SystemStats::getDisplayLanguage;
#endif

bool& englishFlag()
{
    static bool english = ! isSystemLanguageSwedish();
    return english;
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    // Named after the product series and the maker, so that sibling plug-ins can
    // share the file and keep their own keys in it.
    juce::PropertiesFile::Options options;
    options.applicationName = "VELDRAMOSSEN";
    options.filenameSuffix = ".settings";
    options.folderName = "Zandrivelt";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

namespace
{
// Windows reports ISO 639 codes ("sv", "sv-SE"), the environment locale
// names ("sv_SE.UTF-8"); some systems give the language's name ("Swedish",
// "Swedish-Sweden"). All mean Swedish.
bool namesSwedish (const juce::String& language)
{
    return language.startsWithIgnoreCase ("sv") || language.startsWithIgnoreCase ("swedish");
}
} // namespace

bool isSystemLanguageSwedish()
{
    return namesSwedish (userLanguageSource()) || namesSwedish (displayLanguageSource());
}

void loadLanguageChoice()
{
    // The file object is closed right after the read, so its delayed save never runs
    // and a missing file is not created.
    const juce::PropertiesFile settings (makeSettingsOptions());
    const auto stored = settings.getValue ("sprak", {});

    englishFlag() = stored.isEmpty() ? ! isSystemLanguageSwedish()
                                     : stored == "en";
    languageInitialised = true;
}

void flipLanguageChoice()
{
    // The process switches first: a file that cannot be written leaves the new
    // language in force for this process and the old one stored.
    const bool english = ! isEnglishActive();
    englishFlag() = english;
    languageInitialised = true;

    juce::PropertiesFile settings (makeSettingsOptions());
    settings.setValue ("sprak", english ? "en" : "sv");
    settings.saveIfNeeded();
}

juce::String Translator::operator() (const juce::String& text) const
{
    if (! isEnglishActive() || text.isEmpty())
        return text;

    static const TranslationMap translationMap = buildTranslationTable();

    const auto find = [] (const juce::String& key) -> const char*
    {
        const auto found = translationMap.find (key.toStdString());
        return found != translationMap.end() ? found->second : nullptr;
    };

    if (const auto* english = find (text))
        return juce::String::fromUTF8 (english);

    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed == text)
        return text;

    const auto* english = find (trimmed);

    if (english == nullptr)
        return text;

    const auto at = text.indexOf (trimmed);
    return text.substring (0, at) + juce::String::fromUTF8 (english)
         + text.substring (at + trimmed.length());
}

juce::String translateLiteral (const char* utf8Text)
{
    return translate (juce::String::fromUTF8 (utf8Text != nullptr ? utf8Text : ""));
}

void translateComponentTree (juce::Component& root)
{
    if (! isEnglishActive())
        return;

    if (auto* button = dynamic_cast<juce::Button*> (&root))
        button->setButtonText (translate (button->getButtonText()));

    if (auto* label = dynamic_cast<juce::Label*> (&root))
        label->setText (translate (label->getText()), juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (&root))
    {
        // Item ids stay as they are, so the selection stays on the same item.
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), translate (box->getItemText (i)));

        box->setTextWhenNothingSelected (translate (box->getTextWhenNothingSelected()));
        box->setTextWhenNoChoicesAvailable (translate (box->getTextWhenNoChoicesAvailable()));
        box->setText (translate (box->getText()), juce::dontSendNotification);
    }

    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&root))
        tooltipClient->setTooltip (translate (tooltipClient->getTooltip()));

    for (int i = 0; i < root.getNumChildComponents(); ++i)
        translateComponentTree (*root.getChildComponent (i));
}
