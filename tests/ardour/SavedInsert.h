#pragma once

// What an Ardour session file holds for the DRAVLIN insert: Ardour's own
// record (last chosen preset, its copy of every parameter value) and the
// plug-in's state block.
//
// Ardour keeps a VST3 plug-in as
//   <Processor type="vst3" ..>
//     <vst3 last-preset-uri=.. last-preset-label=.. parameter-changed-since-last-preset=..>
//       <Port id="VST3 parameter ID" value="normalised"/> ...   (in parameter order)
//       <chunk>base64</chunk>
//     </vst3>
//     <Controllable name=.. value="normalised" parameter="index"/> ...
//   </Processor>
// The chunk is a .vstpreset stream: "VST3", version, class ID, the offset of
// a chunk list ("List", count, then ID/offset/size per chunk). Its "Comp"
// chunk is the component's state: DRAVLIN's block ("VC2!", 32-bit
// little-endian text length, the XML <DRAVLIN program="N"><PARAM id= value=/>..)
// followed by data of JUCE's own.

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace dravlin::ardour
{

struct PluginStateBlock
{
    bool valid = false;
    int program = -1;
    std::map<std::string, double> values;  // plain values by parameter ID
};

struct SavedInsert
{
    bool found = false;
    std::string error;
    std::string lastPresetUri;  // empty when the session names none
    std::vector<double> ports;  // Ardour's normalised values, in parameter order
    std::vector<double> controlValues;  // those of Ardour's controls of them
    PluginStateBlock block;
};

SavedInsert readSavedInsert (const juce::File& sessionFile);

// Edits the session file so that the insert keeps the plug-in's state block
// alone: no last chosen preset and none of Ardour's own copies of the
// parameter values (<Port> values, <Controllable> values).
bool keepOnlyStateBlock (const juce::File& sessionFile);

} // namespace dravlin::ardour
