// The editor in the Windows build (run under Wine by scripts/check-windows.sh):
// the host opens the plug-in's view in a top-level window and reads the
// window's pixels back through GDI. The X tools that the Linux editor test
// drives do not exist for a Windows program. The picture is kept as
// editor-windows.png in DRAVLIN_SCREENSHOT_DIR when that names a folder.

#include "DesktopSupport.h"

#if JUCE_WINDOWS

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace dravlin::host
{
namespace
{
const juce::Colour hostBackground (0xff123456);
} // namespace

TEST (WindowsEditor, OpensAtItsFixedSizeAndDrawsItsPanel)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    // Some sound first, so that the meters have something to show.
    auto signal = makeTestSignal (2, 48000, 48000.0);
    render (*plugin, signal, 2, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);

    juce::Image shot;
    {
        HostWindow window (*editor, hostBackground);
        window.toFront (false);
        pumpMessages (1500);
        shot = juce::createSnapshotOfNativeWindow (window.getWindowHandle());
        window.removeChildComponent (editor.get());
    }

    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1000);
    EXPECT_EQ (shot.getHeight(), 640);

    // The plug-in's own view covers the host's window: hardly any pixel keeps
    // the host's background, and the panel has text, knobs and shades.
    std::set<juce::uint32> colours;
    int hostPixels = 0;

    for (int y = 0; y < shot.getHeight(); y += 2)
        for (int x = 0; x < shot.getWidth(); x += 2)
        {
            const auto c = shot.getPixelAt (x, y);
            colours.insert (c.getARGB() | 0xff000000u);
            hostPixels += (c.getARGB() & 0xffffffu) == (hostBackground.getARGB() & 0xffffffu) ? 1 : 0;
        }

    EXPECT_LT (hostPixels, 100);
    EXPECT_GT (colours.size(), 50u);

    const auto keepIn = juce::SystemStats::getEnvironmentVariable ("DRAVLIN_SCREENSHOT_DIR", {});

    if (keepIn.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (keepIn)
                              .getChildFile ("editor-windows.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    editor.reset();
    plugin->releaseResources();
}

} // namespace dravlin::host

#endif
