// The default language comes from the environment the way POSIX and GNU
// gettext read it, and neither finding it nor opening editors and switching
// the language moves the process's locale, not even for a moment.

#include "EditorTestSupport.h"
#include "editor/Language.h"
#include "processor/DravlinProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace
{
std::atomic<int> localeSettings { 0 };
} // namespace

#if defined(__GLIBC__)
#include <dlfcn.h>

// Every call that sets the locale is counted on its way to the C library, so
// that a change undone at once shows too. The plug-in's code is linked into
// this program, so its calls (JUCE's included) come here.
extern "C" char* setlocale (int category, const char* locale) __THROW
{
    using Setlocale = char* (*) (int, const char*);
    static const auto next = reinterpret_cast<Setlocale> (dlsym (RTLD_NEXT, "setlocale"));

    if (locale != nullptr)
        ++localeSettings;

    return next (category, locale);
}
#endif

namespace
{
// The four variables that name the messages language, set for one test and
// restored afterwards; the process's locale is forced to "C", as a host that
// writes numbers into its files keeps it, and restored too.
class EnvironmentLanguage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < std::size (names); ++i)
            if (const char* value = std::getenv (names[i]))
                saved[i] = value;

        savedLocale = std::setlocale (LC_ALL, nullptr);
        std::setlocale (LC_ALL, "C");
        settingsBefore = localeSettings.load();
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size (names); ++i)
            set (names[i], saved[i].has_value() ? saved[i]->c_str() : nullptr);

        std::setlocale (LC_ALL, savedLocale.c_str());
        languageInitialised = false;
    }

    static void set (const char* name, const char* value)
    {
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG (null: unset).
    static void useEnvironment (const char* const (&values)[4])
    {
        for (size_t i = 0; i < std::size (names); ++i)
            set (names[i], values[i]);
    }

    static std::string locale() { return std::setlocale (LC_ALL, nullptr); }

    // Calls that set the locale since the test began.
    int localeChanges() const { return localeSettings.load() - settingsBefore; }

    static constexpr const char* names[4] { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::optional<std::string> saved[4];
    std::string savedLocale;
    int settingsBefore = 0;
};

TEST_F (EnvironmentLanguage, DecidesTheLanguageWhenNoChoiceIsStored)
{
    struct Case { const char* language; const char* lcAll; const char* lcMessages; const char* lang; bool swedish; };
    const Case cases[] {
        // The Swedish locale need not be installed for its name to count.
        { nullptr, nullptr, nullptr, "sv_SE.UTF-8", true },
        { nullptr, nullptr, nullptr, "sv_FI", true },
        { nullptr, nullptr, nullptr, "en_GB.UTF-8", false },
        { nullptr, nullptr, nullptr, "de_DE.UTF-8", false },
        { nullptr, nullptr, nullptr, "C", false },
        { nullptr, nullptr, nullptr, "C.UTF-8", false },
        { nullptr, nullptr, nullptr, nullptr, false },
        // LC_ALL, then LC_MESSAGES, then LANG; an empty value counts as unset.
        { nullptr, nullptr, "sv_SE.UTF-8", "en_GB.UTF-8", true },
        { nullptr, nullptr, "en_GB.UTF-8", "sv_SE.UTF-8", false },
        { nullptr, "sv_SE.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", true },
        { nullptr, "en_GB.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", false },
        { nullptr, "C", "sv_SE.UTF-8", "sv_SE.UTF-8", false },
        { nullptr, "POSIX", nullptr, "sv_SE.UTF-8", false },
        { nullptr, "", "", "sv_SE.UTF-8", true },
        // LANGUAGE is a priority list, honoured unless the locale is C or POSIX;
        // languages the editor lacks are passed over.
        { "sv", nullptr, nullptr, "en_GB.UTF-8", true },
        { "de:sv_SE:en", nullptr, nullptr, "en_GB.UTF-8", true },
        { "en:sv", nullptr, nullptr, "sv_SE.UTF-8", false },
        { "fr", nullptr, nullptr, "sv_SE.UTF-8", false },
        { "", nullptr, nullptr, "sv_SE.UTF-8", true },
        { "sv", nullptr, nullptr, "C", false },
        { "sv", "POSIX", nullptr, "sv_SE.UTF-8", false },
        { "sv", nullptr, nullptr, nullptr, false },
    };

    for (const auto& c : cases)
    {
        const auto label = std::string ("LANGUAGE=") + (c.language != nullptr ? c.language : "<unset>")
                         + " LC_ALL=" + (c.lcAll != nullptr ? c.lcAll : "<unset>")
                         + " LC_MESSAGES=" + (c.lcMessages != nullptr ? c.lcMessages : "<unset>")
                         + " LANG=" + (c.lang != nullptr ? c.lang : "<unset>");
        useFreshHome();
        useEnvironment ({ c.language, c.lcAll, c.lcMessages, c.lang });
        languageInitialised = false;
        englishFlag() = c.swedish;

        loadLanguageChoice();

        EXPECT_EQ (isEnglishActive(), ! c.swedish) << label;
        EXPECT_EQ (locale(), "C") << label;
    }

    EXPECT_EQ (localeChanges(), 0);
}

TEST_F (EnvironmentLanguage, ProcessorEditorAndLanguageSwitchLeaveTheLocaleAsItWas)
{
    // C.UTF-8 is installed everywhere, so a setlocale (LC_ALL, "") would take
    // effect; Swedish may not be.
    for (const char* lang : { "C.UTF-8", "sv_SE.UTF-8" })
    {
        SCOPED_TRACE (lang);
        useFreshHome();
        useEnvironment ({ nullptr, nullptr, nullptr, lang });
        languageInitialised = false;

        auto processor = std::make_unique<DravlinProcessor>();
        EXPECT_EQ (locale(), "C") << "after creating the processor";

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        runPendingMessages();
        EXPECT_EQ (locale(), "C") << "after opening the editor";

        flipLanguageChoice();
        editor.reset();
        editor.reset (processor->createEditor());
        runPendingMessages();
        EXPECT_EQ (locale(), "C") << "after switching the language and reopening";

        editor.reset();
        processor.reset();
        runPendingMessages();
        EXPECT_EQ (locale(), "C") << "after closing";
    }

    EXPECT_EQ (localeChanges(), 0) << "not even for a moment";
}
} // namespace
