#include "Ardour.h"

#include <iostream>
#include <sstream>

namespace dravlin::ardour
{

namespace
{
Ardour* theEnvironment = nullptr;

constexpr std::chrono::seconds processLimit { 180 };

// The built bundle: DRAVLIN_VST3_PATH if set, else the one this program was
// built with (the module file sits in DRAVLIN.vst3/Contents/<arch>/).
juce::File bundle()
{
    if (const auto* path = std::getenv ("DRAVLIN_VST3_PATH"))
        return juce::File (path);

    return juce::File (DRAVLIN_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File testFiles()
{
    return juce::File (DRAVLIN_ARDOUR_TEST_FILES);
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);

    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            lines.push_back (line);

    return lines;
}

std::string lastLines (const std::string& text, size_t count)
{
    const auto lines = linesOf (text);
    std::string result;

    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        result += lines[i] + "\n";

    return result;
}

// What a run leaves behind, so that a second attempt starts from the same
// files: new sessions and exports are removed, opened sessions put back.
struct RunInputs
{
    explicit RunInputs (const std::vector<std::string>& steps)
    {
        for (const auto& step : steps)
        {
            const auto s = juce::String::fromUTF8 (step.c_str());
            const auto path = [&] { return juce::File (s.fromFirstOccurrenceOf (" ", false, false)); };

            if (s.startsWith ("new ") || s.startsWith ("export "))
                created.push_back (path());
            else if (s.startsWith ("open ") && path().getChildFile ("dravlin.ardour").existsAsFile())
                opened.emplace_back (path(), path().getChildFile ("dravlin.ardour").loadFileAsString());
        }
    }

    void restore() const
    {
        for (const auto& file : created)
            file.deleteRecursively();

        for (const auto& [folder, text] : opened)
            folder.getChildFile ("dravlin.ardour").replaceWithText (text, false, false, nullptr);
    }

    std::vector<juce::File> created;
    std::vector<std::pair<juce::File, juce::String>> opened;
};
} // namespace

Ardour& ardour()
{
    return *theEnvironment;
}

std::string StepsResult::failure() const
{
    std::string done = "none";

    for (const auto& report : reports)
        if (report.rfind ("done ", 0) == 0)
            done = report.substr (5);

    return "ardour7-lua: " + exit.describe() + " (" + std::to_string (attempts) + " attempt(s)); last step done: "
           + done + "\n" + lastLines (exit.output, 30);
}

std::vector<std::string> StepsResult::reportsOf (const std::string& kind) const
{
    std::vector<std::string> found;

    for (const auto& report : reports)
        if (report.rfind (kind + " ", 0) == 0)
            found.push_back (report.substr (kind.size() + 1));

    return found;
}

std::vector<float> StepsResult::values() const
{
    std::vector<float> result;

    for (const auto& line : reportsOf ("value"))
    {
        std::istringstream in (line);
        size_t index = 0;
        float value = 0.0f;
        in >> index >> value;

        if (result.size() <= index)
            result.resize (index + 1, NAN);

        result[index] = value;
    }

    return result;
}

Ardour::Ardour()
{
    theEnvironment = this;
}

std::vector<std::string> Ardour::childEnvironment() const
{
    const auto at = [this] (const char* name, const char* path)
    { return std::string (name) + "=" + home.getChildFile (path).getFullPathName().toStdString(); };

    return environmentWith ({ at ("HOME", "."), at ("XDG_CONFIG_HOME", ".config"), at ("XDG_CACHE_HOME", ".cache"),
                              at ("XDG_DATA_HOME", ".local/share"), "LC_ALL=C.UTF-8",
                              // On CPUs with AVX-512, Ardour 7.3 mixes with routines that
                              // write up to seven floats past the end of a short buffer (an
                              // export channel's, among others; fixed in Ardour 8.5): the
                              // heap breaks, and ardour7-lua crashes in one export of ten or
                              // so, more often under load. These flags (flush-to-zero,
                              // denormals-are-zero, SSE, SSE2) leave it the plain SSE ones.
                              "ARDOUR_FPU_FLAGS=15" },
                            { "DISPLAY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE" });
}

void Ardour::SetUp()
{
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("dravlin-ardour-" + juce::String (juce::Time::currentTimeMillis()), "", false);
    home = root.getChildFile ("home");

    const auto config = home.getChildFile (".config/ardour7");
    const auto installed = home.getChildFile (".vst3/DRAVLIN.vst3");
    config.getChildFile ("scripts").createDirectory();
    config.getChildFile ("export").createDirectory();
    root.getChildFile ("logs").createDirectory();

    // A copy, dated a minute back: Ardour trusts its scanner's cache only if
    // the cache file is newer than the module, to the second, and a bundle
    // just built could share the scan's second. The copy also keeps a
    // rebuild from changing the plug-in under a running test.
    installed.getParentDirectory().createDirectory();
    bundle().copyDirectoryTo (installed);

    for (const auto& module : installed.findChildFiles (juce::File::findFiles, true, "*.so"))
        module.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1));

    testFiles().getChildFile ("lua/test_signal.lua").copyFileTo (config.getChildFile ("scripts/dravlin_test_signal.lua"));

    for (const auto& file : testFiles().getChildFile ("export").findChildFiles (juce::File::findFiles, false))
        file.copyFileTo (config.getChildFile ("export").getChildFile (file.getFileName()));

    // Ardour scans ~/.vst3 only through its scanner, which leaves what it found
    // in a cache file that ardour7-lua reads.
    const juce::File scanner (DRAVLIN_ARDOUR_VST3_SCANNER);
    auto environment = childEnvironment();
    environment.push_back ("LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName().toStdString());

    scanResult.scanner = runChild ({ scanner.getFullPathName().toStdString(), "-f", installed.getFullPathName().toStdString() },
                                   environment, std::chrono::seconds (60),
                                   root.getChildFile ("logs/scanner.txt").getFullPathName().toStdString());

    for (const auto& cache : home.getChildFile (".cache/ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i"))
    {
        if (const auto xml = juce::parseXML (cache))
        {
            if (const auto* info = xml->getChildByName ("VST3Info"))
            {
                scanResult.uid = info->getStringAttribute ("uid").toStdString();
                scanResult.name = info->getStringAttribute ("name").toStdString();
                scanResult.vendor = info->getStringAttribute ("vendor").toStdString();
                scanResult.inputs = info->getIntAttribute ("n_inputs");
                scanResult.outputs = info->getIntAttribute ("n_outputs");
            }
        }
    }
}

void Ardour::TearDown()
{
    if (std::getenv ("DRAVLIN_KEEP_ARDOUR_FILES") != nullptr)
        std::cout << "Ardour test files kept in " << root.getFullPathName() << std::endl;
    else
        root.deleteRecursively();
}

juce::File Ardour::newPath (const std::string& name, const std::string& extension) const
{
    return root.getNonexistentChildFile (juce::String (name), juce::String (extension), false);
}

StepsResult Ardour::run (const std::vector<std::string>& steps) const
{
    const int number = ++runs;
    const RunInputs inputs (steps);

    std::vector<std::string> argv { DRAVLIN_ARDOUR_LUA, testFiles().getChildFile ("lua/steps.lua").getFullPathName().toStdString() };
    argv.insert (argv.end(), steps.begin(), steps.end());

    StepsResult result;

    for (result.attempts = 1;; ++result.attempts)
    {
        inputs.restore();
        const auto log = root.getChildFile ("logs/run-" + juce::String (number) + "-" + juce::String (result.attempts) + ".txt");
        result.exit = runChild (argv, childEnvironment(), processLimit, log.getFullPathName().toStdString());

        if (! result.exit.crashed() || result.attempts == 2)
            break;

        std::cout << "[ardour] ardour7-lua " << result.exit.describe() << "; its last words:\n"
                  << lastLines (result.exit.output, 8) << "[ardour] running the same steps once more" << std::endl;
    }

    for (const auto& line : linesOf (result.exit.output))
        if (line[0] == '@')
            result.reports.push_back (line.substr (1));

    return result;
}

} // namespace dravlin::ardour
