// The host's process keeps its locale: a host in the "C" locale (as hosts keep
// it to write numbers into their session files) is still in it after creating
// instances, opening and closing their editors and switching the language,
// whatever language the user's environment names. With no stored choice, that
// environment still decides the editor's language.

#include "DesktopSupport.h"

#if JUCE_LINUX

#include <juce_gui_basics/juce_gui_basics.h>

#include <clocale>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

namespace dravlin::host
{
namespace
{
std::string currentLocale()
{
    return std::setlocale (LC_ALL, nullptr);
}

// For one test: the language variables as given (null: unset), HOME in an
// empty temporary folder (no stored language choice) and the C locale; all
// restored afterwards.
class UserEnvironment
{
public:
    explicit UserEnvironment (const char* lang)
        : savedLocale (currentLocale())
    {
        for (size_t i = 0; i < std::size (names); ++i)
            if (const char* value = std::getenv (names[i]))
                saved[i] = value;

        folder.createDirectory();
        set ("HOME", folder.getFullPathName().toRawUTF8());
        set ("LANGUAGE", nullptr);
        set ("LC_ALL", nullptr);
        set ("LC_MESSAGES", nullptr);
        set ("LANG", lang);
        std::setlocale (LC_ALL, "C");
    }

    ~UserEnvironment()
    {
        for (size_t i = 0; i < std::size (names); ++i)
            set (names[i], saved[i].has_value() ? saved[i]->c_str() : nullptr);

        std::setlocale (LC_ALL, savedLocale.c_str());
        folder.deleteRecursively();
    }

    // What the editor stored under "sprak" in ~/Zandrivelt/VELDRAMOSSEN.settings.
    juce::String storedLanguage() const
    {
        if (auto xml = juce::parseXML (folder.getChildFile ("Zandrivelt/VELDRAMOSSEN.settings")))
            for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
                if (entry->getStringAttribute ("name") == "sprak")
                    return entry->getStringAttribute ("val");

        return {};
    }

private:
    static void set (const char* name, const char* value)
    {
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    static constexpr const char* names[] { "HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::optional<std::string> saved[std::size (names)];
    std::string savedLocale;
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("dravlin-locale-home", {}, false) };
};

} // namespace

TEST (HostLocale, InstancesEditorsAndTheLanguageSwitchLeaveTheLocaleAlone)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";

    const bool canClick = haveTool ("xdotool");

    // C.UTF-8 is installed everywhere, so a setlocale (LC_ALL, "") in the
    // plug-in would take effect; the Swedish locale need not be installed for
    // its name to choose Swedish. After one click on the language button the
    // editor stores the other language.
    struct Case { const char* lang; const char* storedAfterClick; };
    for (const auto c : { Case { "sv_SE.UTF-8", "en" }, Case { "C.UTF-8", "sv" }, Case { "en_GB.UTF-8", "sv" } })
    {
        SCOPED_TRACE (std::string ("LANG=") + c.lang);
        UserEnvironment environment (c.lang);

        auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
        EXPECT_EQ (currentLocale(), "C") << "after creating the instance";

        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            HostWindow window (*editor);
            pumpMessages (600);
            EXPECT_EQ (currentLocale(), "C") << "after opening the editor";

            if (canClick)
            {
                runCommand ({ "xdotool", "mousemove", "--window", window.windowId(), "262", "33", "click", "1" });
                pumpMessages (500);
                EXPECT_EQ (environment.storedLanguage(), juce::String (c.storedAfterClick)) << "the language the environment chose, then switched";
                EXPECT_EQ (currentLocale(), "C") << "after switching the language";
            }

            window.removeChildComponent (editor.get());
        }

        pumpMessages (200);
        EXPECT_EQ (currentLocale(), "C") << "after closing the editor";

        plugin->releaseResources();
        plugin.reset();
        pumpMessages (100);
        EXPECT_EQ (currentLocale(), "C") << "after deleting the instance";
    }
}
} // namespace dravlin::host

#endif
