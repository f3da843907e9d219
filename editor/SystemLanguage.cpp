/*
 * Picks the messages language from four environment values without calling setlocale. The first
 * set value among LC_ALL, LC_MESSAGES and LANG decides whether any language is named at all. Only
 * after that is LANGUAGE searched for a Swedish or English entry.
 */
#include "SystemLanguage.h"

#include <cstdlib>

namespace
{
bool isSet (const char* value)
{
    return value != nullptr && *value != '\0';
}

bool namesNoLanguage (const juce::String& locale)
{
    const auto name = locale.upToFirstOccurrenceOf (".", false, false)
                            .upToFirstOccurrenceOf ("@", false, false);
    return name == "C" || name == "POSIX";
}

bool isTranslatedLanguage (const juce::String& entry)
{
    return entry.startsWithIgnoreCase ("sv") || entry.startsWithIgnoreCase ("en");
}
} // namespace

juce::String messagesLanguage (const char* languageList, const char* lcAll,
                               const char* lcMessages, const char* lang)
{
    // An empty variable counts as unset, so LC_ALL set to "" falls through to LC_MESSAGES.
    const char* locale = isSet (lcAll) ? lcAll : isSet (lcMessages) ? lcMessages : lang;

    if (! isSet (locale))
        return {};

    const auto localeName = juce::String::fromUTF8 (locale);

    if (namesNoLanguage (localeName))
        return {};

    if (! isSet (languageList))
        return localeName;

    // Example: a LANGUAGE of "de:sv:en" gives "sv", while "de:fr" gives an empty text.
    for (const auto& entry : juce::StringArray::fromTokens (juce::String::fromUTF8 (languageList), ":", {}))
        if (isTranslatedLanguage (entry))
            return entry;

    return {};
}

juce::String messagesLanguageFromEnvironment()
{
    return messagesLanguage (std::getenv ("LANGUAGE"), std::getenv ("LC_ALL"),
                             std::getenv ("LC_MESSAGES"), std::getenv ("LANG"));
}
