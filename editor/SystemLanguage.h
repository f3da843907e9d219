#pragma once

#include <juce_core/juce_core.h>

// The user's language, found without touching the process's locale: setlocale
// is process-wide and not thread-safe, and the host's other threads may be
// writing numbers into a session file at that very moment.

// The language the user's messages are in, from the values of the variables
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG (null or empty when unset), read the
// way POSIX and GNU gettext read them: the first set one of LC_ALL,
// LC_MESSAGES, LANG is the messages locale ("sv_SE.UTF-8"); "C" and "POSIX"
// (with or without a codeset) name no language and give an empty text. Unless
// the locale is one of those, a LANGUAGE list ("de:sv:en") comes first: its
// first entry in a language the editor has, Swedish or English, is the answer,
// or none when it names neither (gettext would show the untranslated texts).
juce::String messagesLanguage (const char* languageList, const char* lcAll,
                               const char* lcMessages, const char* lang);

// messagesLanguage() of this process's environment.
juce::String messagesLanguageFromEnvironment();
