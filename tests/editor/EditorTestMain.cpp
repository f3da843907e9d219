#include "EditorTestSupport.h"
#include "editor/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace juce
{
// JUCE's own step of its Linux message loop; with modal loops off there is no
// public call that delivers pending messages and returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
juce::File& tempRoot()
{
    static juce::File root;
    return root;
}
} // namespace

juce::File useFreshHome()
{
    auto home = tempRoot().getNonexistentChildFile ("home", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}

juce::File settingsFileUnderHome()
{
    return juce::PropertiesFile (makeSettingsOptions()).getFile();
}

juce::Image renderComponent (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

void chooseLanguage (bool english)
{
    englishFlag() = english;
    languageInitialised = true;
}

int main (int argc, char** argv)
{
    // HOME must point away from the real home before JUCE or any test reads it.
    char pattern[] = "/tmp/dravlin-editor-tests-XXXXXX";
    const char* made = mkdtemp (pattern);

    if (made == nullptr)
        return 2;

    setenv ("HOME", made, 1);
    tempRoot() = juce::File (juce::String (made));

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    tempRoot().deleteRecursively();
    return result;
}
