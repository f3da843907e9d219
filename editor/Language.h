#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor's Swedish/English switch. Every text is written in Swedish where it is
// built or painted; while English is active it is replaced through the fixed table
// of TranslationTable.h. All of this runs on the message thread only.

// The process-wide choice "English". Initialised on first use to the opposite of
// isSystemLanguageSwedish().
bool& englishFlag();

// True once an editor has made the choice or the user has toggled; never reset.
extern bool languageInitialised;

// Translation is active exactly when a choice has been made and it is English.
inline bool isEnglishActive() { return languageInitialised && englishFlag(); }

// Where the per-user settings file lives: JUCE places it from these options
// (on Linux ~/Zandrivelt/VELDRAMOSSEN.settings).
juce::PropertiesFile::Options makeSettingsOptions();

// True when the user language or the display language starts with "sv".
bool isSystemLanguageSwedish();

// Sources of the two system language texts: on Linux the environment's
// messages language (SystemLanguage.h), elsewhere juce::SystemStats. Neither
// touches the process's locale. They exist so that tests can force either answer.
extern juce::String (*userLanguageSource)();
extern juce::String (*displayLanguageSource)();

// Reads the key "sprak" and sets both flags (run by every editor before its panel
// is built). Writes nothing.
void loadLanguageChoice();

// Switches the language for the whole process, then stores "en" or "sv" under
// "sprak", keeping the file's other keys. A file that cannot be written is ignored.
void flipLanguageChoice();

// translate (text): the English form of a Swedish text while English is active,
// else the text. Surrounding whitespace is kept: "  KAST " becomes "  ROLL ".
// It is an object rather than a function so that an unqualified call with a
// juce::String does not also find juce::translate through argument-dependent
// lookup (which would make the call ambiguous).
struct Translator
{
    juce::String operator() (const juce::String& text) const;
};

inline constexpr Translator translate {};

// translate() of a zero-terminated UTF-8 literal; nullptr counts as "".
juce::String translateLiteral (const char* utf8Text);

// Translates, in place and without notifications, the button texts, label texts,
// combo-box texts and tooltips of root and all its descendants.
void translateComponentTree (juce::Component& root);
