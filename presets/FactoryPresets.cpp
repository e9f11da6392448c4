/*
 * Turns a fixed table of sounds into preset files, one per row, in the folder named by the single
 * command-line argument. main builds a new processor for a row, apply copies the row into its
 * parameters, path nodes and plain members, and fileFor works out where the result goes. Only then
 * is the processor's state taken as XML and written, so a setting made after apply returns and the
 * state is read would not reach the file. The first failed write ends the run, and files written
 * before it stay in place.
 */
#include "effect/PluginProcessor.h"
#include "processor/PresetFile.h"
#include "support/ParameterSetting.h"

#include <iostream>
#include <vector>

// Writes the factory preset set from the sound-design table below:
//   tv_make_presets <presets folder>
// Every preset goes through the processor's own state writer, so the files are exactly what the
// plug-in would save.

namespace
{
    // The codes by name, so the table reads as a sound designer writes it.
    using DriveMode::blaster, DriveMode::crusher, DriveMode::nuke;
    using ModDirection::forward, ModDirection::backward, ModDirection::bounce, ModDirection::loop;
    constexpr auto wholePath = ModRateMode::path;
    constexpr auto perLink = ModRateMode::link;

    // Indexes of FrameworkParameters::modRateNames.
    enum Rate { sixteenth = 0, eighth, quarter, twoBeats, threeBeats, fourBeats, eightBeats, twelveBeats,
                // The order carries meaning: apply sends the enumerator's number as the modRate
                // value, and the audio path uses that number to index modRateLookup. Counting from
                // sixteenth at 0, quarter is 2, fourBeats is 5 and thirtyTwoBeats is 10, so an
                // entry inserted in the middle shifts the rate of the later ones.
                sixteenBeats, twentyFourBeats, thirtyTwoBeats };

    // One row of the table. Rows are filled by position, so the order of the fields is part of the
    // table's format: swapping two neighbouring floats here would still compile and quietly change
    // the sounds.
    struct Design
    {
        // Doubles as the name of the subfolder the preset is written to.
        const char* category; // empty for the top level
        const char* name;
        // Also indexes Parameters::driveModeNames when the file name is built.
        DriveMode::Code mode;
        // Real units, not 0 to 1: the audio path turns the decibels into gains, so -6 becomes
        // about 0.5, and multiplies mix by 0.01.
        float input, mix, output; // dB, %, dB
        bool modulation;
        // Stored even when modulation is false, so the static rows name a rate too; it takes
        // effect once modulation is switched on.
        Rate rate;
        bool ringMod;
        // Feedback is the signed one here: Broken Speaker uses -40 and Ring Ding -20.
        float drive, frequency, movement, tone, feedback; // %
        ModDirection::Code direction;
        ModRateMode::Code rateMode;
        // Points are x, y with both in 0 to 1. Slow Sweep, for example, goes from (0.2, 0.85) at
        // the lower left to (0.8, 0.15) at the upper right.
        std::vector<juce::Point<double>> path; // as drawn on the pad: y is 0 at the top
    };

    // Static sounds still carry a short path around their point, so switching modulation on moves
    // them a little instead of not at all.
    const std::vector<Design> designs {
        { "Animated", "Triangle Of Destruction", nuke, 0.0f, 100.0f, -6.0f, true, fourBeats, true,
          70.0f, 55.0f, 25.0f, 55.0f, 20.0f, loop, wholePath, { { 0.5, 0.12 }, { 0.88, 0.82 }, { 0.12, 0.82 } } },
        { "Animated", "Square Dance", blaster, 0.0f, 100.0f, -4.0f, true, twoBeats, false,
          55.0f, 50.0f, 15.0f, 60.0f, 0.0f, loop, perLink, { { 0.25, 0.25 }, { 0.75, 0.25 }, { 0.75, 0.75 }, { 0.25, 0.75 } } },
        { "Animated", "Zig Zag Grinder", crusher, 2.0f, 100.0f, -7.0f, true, eighth, true,
          65.0f, 60.0f, 0.0f, 45.0f, 10.0f, bounce, perLink, { { 0.1, 0.8 }, { 0.35, 0.2 }, { 0.6, 0.8 }, { 0.85, 0.2 } } },
        { "Animated", "Slow Sweep", blaster, 0.0f, 80.0f, -3.0f, true, sixteenBeats, false,
          45.0f, 40.0f, 20.0f, 50.0f, 0.0f, bounce, wholePath, { { 0.2, 0.85 }, { 0.8, 0.15 } } },
        { "Animated", "Orbit", nuke, 0.0f, 100.0f, -8.0f, true, eightBeats, true,
          75.0f, 50.0f, 40.0f, 50.0f, 25.0f, loop, wholePath,
          { { 0.85, 0.5 }, { 0.747, 0.753 }, { 0.5, 0.85 }, { 0.253, 0.753 },
            { 0.15, 0.5 }, { 0.253, 0.247 }, { 0.5, 0.15 }, { 0.747, 0.247 } } },
        { "Animated", "Staircase", crusher, 0.0f, 100.0f, -6.0f, true, sixteenth, false,
          60.0f, 50.0f, 10.0f, 40.0f, 0.0f, forward, perLink,
          { { 0.1, 0.9 }, { 0.3, 0.9 }, { 0.3, 0.6 }, { 0.6, 0.6 }, { 0.6, 0.3 }, { 0.9, 0.3 } } },

        { "Rhythmic", "Gated Stutter", blaster, 0.0f, 100.0f, -5.0f, true, sixteenth, true,
          80.0f, 65.0f, 0.0f, 55.0f, 0.0f, forward, perLink, { { 0.05, 0.9 }, { 0.95, 0.1 } } },
        { "Rhythmic", "Bit Pulse", crusher, 0.0f, 100.0f, -6.0f, true, eighth, true,
          70.0f, 70.0f, 5.0f, 35.0f, 30.0f, backward, perLink, { { 0.2, 0.2 }, { 0.8, 0.3 }, { 0.3, 0.7 }, { 0.8, 0.8 } } },
        { "Rhythmic", "Wobble Engine", nuke, 0.0f, 100.0f, -7.0f, true, quarter, true,
          65.0f, 50.0f, 30.0f, 50.0f, 15.0f, bounce, wholePath, { { 0.65, 0.1 }, { 0.65, 0.9 } } },
        { "Rhythmic", "Triplet Shuffle", blaster, 0.0f, 90.0f, -4.0f, true, threeBeats, false,
          50.0f, 55.0f, 20.0f, 60.0f, 0.0f, loop, wholePath, { { 0.3, 0.3 }, { 0.7, 0.3 }, { 0.5, 0.7 } } },

        { "Static", "Warm Push", blaster, 0.0f, 60.0f, -1.0f, false, fourBeats, false,
          25.0f, 40.0f, 0.0f, 55.0f, 0.0f, forward, wholePath, { { 0.2, 0.65 }, { 0.3, 0.55 } } },
        { "Static", "Lo-Fi Radio", crusher, 0.0f, 100.0f, -4.0f, false, fourBeats, false,
          55.0f, 75.0f, 10.0f, 25.0f, 0.0f, forward, wholePath, { { 0.5, 0.3 }, { 0.6, 0.2 } } },
        { "Static", "Meltdown", nuke, 3.0f, 100.0f, -10.0f, false, fourBeats, true,
          92.0f, 45.0f, 20.0f, 60.0f, 60.0f, forward, wholePath, { { 0.85, 0.6 }, { 0.95, 0.5 } } },
        { "Static", "Fuzz Box", blaster, 0.0f, 100.0f, -6.0f, false, fourBeats, false,
          78.0f, 35.0f, 0.0f, 65.0f, 0.0f, forward, wholePath, { { 0.7, 0.7 }, { 0.85, 0.6 } } },
        { "Static", "Broken Speaker", crusher, 0.0f, 100.0f, -5.0f, false, fourBeats, true,
          65.0f, 85.0f, 0.0f, 20.0f, -40.0f, forward, wholePath, { { 0.6, 0.2 }, { 0.7, 0.1 } } },

        { "Subtle", "Gentle Grit", blaster, 0.0f, 25.0f, 0.0f, false, fourBeats, false,
          30.0f, 50.0f, 0.0f, 50.0f, 0.0f, forward, wholePath, { { 0.25, 0.55 }, { 0.35, 0.45 } } },
        { "Subtle", "Tape Edge", crusher, 0.0f, 35.0f, 0.0f, true, thirtyTwoBeats, false,
          40.0f, 60.0f, 5.0f, 40.0f, 0.0f, bounce, wholePath, { { 0.35, 0.45 }, { 0.45, 0.35 } } },
        { "Subtle", "Parallel Smash", nuke, 2.0f, 40.0f, -2.0f, false, fourBeats, true,
          85.0f, 50.0f, 10.0f, 55.0f, 20.0f, forward, wholePath, { { 0.8, 0.5 }, { 0.9, 0.45 } } },
        { "Subtle", "Drift", blaster, 0.0f, 45.0f, -1.0f, true, twentyFourBeats, false,
          35.0f, 45.0f, 25.0f, 50.0f, 0.0f, loop, wholePath, { { 0.3, 0.5 }, { 0.45, 0.4 }, { 0.4, 0.65 } } },

        { "", "Init", blaster, 0.0f, 100.0f, 0.0f, false, fourBeats, false,
          50.0f, 50.0f, 0.0f, 50.0f, 0.0f, forward, wholePath, { { 0.25, 0.5 }, { 0.75, 0.5 } } },
        { "", "Full Destruction", nuke, 6.0f, 100.0f, -12.0f, true, sixteenth, true,
          100.0f, 60.0f, 60.0f, 70.0f, 80.0f, bounce, perLink, { { 0.9, 0.2 }, { 1.0, 0.5 }, { 0.9, 0.8 } } },
        { "", "Ring Ding", crusher, 0.0f, 100.0f, -5.0f, true, twoBeats, true,
          50.0f, 70.0f, 70.0f, 55.0f, -20.0f, loop, wholePath, { { 0.4, 0.2 }, { 0.7, 0.35 }, { 0.55, 0.5 } } },
    };

    using TestSupport::setParameter;

    // Sets every field that shapes the sound; category and name are left to fileFor. The processor
    // is expected to be new, and parameters not named here keep their defaults.
    void apply (TessaEffectProcessor& processor, const Design& design)
    {
        // Not a column of the table: with mainOn at 0 the audio path would force the wet share to
        // 0 and both gains to 1, whatever the row says.
        setParameter (processor, "mainOn", 1.0f);
        setParameter (processor, "mainIn", design.input);
        setParameter (processor, "mix", design.mix);
        setParameter (processor, "mainOut", design.output);
        // Switches travel as floats; the audio path reads modOn as on above 0.5.
        setParameter (processor, "modOn", design.modulation ? 1.0f : 0.0f);
        setParameter (processor, "modRate", (float) design.rate);
        setParameter (processor, "mode", (float) design.mode);
        setParameter (processor, "RM", design.ringMod ? 1.0f : 0.0f);
        setParameter (processor, "drive", design.drive);
        setParameter (processor, "freq", design.frequency);
        setParameter (processor, "mod", design.movement);
        setParameter (processor, "tone", design.tone);
        setParameter (processor, "fbk", design.feedback);

        // The path is a list of points of varying length, so it goes into modData rather than
        // through a parameter.
        ModPathFormat::writeNodes (processor.modData, design.path);

        // Direction and rate mode are members of the processor, not parameters, and are assigned
        // directly as integer codes.
        processor.modDirection = (int) design.direction;
        processor.modRateMode = (int) design.rateMode;
        processor.setLastPreset ({});
        processor.factoryContent = true;
    }

    // Builds the target path without touching the disk. Square Dance ends up in the Animated
    // subfolder as the blaster mode's name in brackets, then the preset name and the extension.
    // Two rows with equal category, mode and name would share one path.
    juce::File fileFor (const juce::File& folder, const Design& design)
    {
        const auto fileName = "[" + Parameters::driveModeNames[design.mode] + "] " + design.name + PresetFile::extension;
        const auto category = juce::String (design.category);
        // An empty category must skip the subfolder step, which puts Init and its neighbours
        // directly in the target folder.
        return (category.isEmpty() ? folder : folder.getChildFile (category)).getChildFile (fileName);
    }
}

int main (int argc, char* argv[])
{
    // The program name counts as the first argument, so 2 means exactly one folder was given. Exit
    // code 2 marks wrong usage, 1 a failed write.
    if (argc != 2)
    {
        std::cerr << "usage: tv_make_presets <presets folder>\n";
        return 2;
    }

    // Sets up JUCE's message manager. It has to outlive the processors, which it does because they
    // are created and destroyed inside the loop below.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative argument is resolved against the working directory; getChildFile returns an
    // absolute one as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    for (const auto& design : designs)
    {
        // Constructed anew on each pass, so nothing from the previous row can leak into this
        // preset.
        TysAudioProcessor processor;
        apply (processor, design);

        const auto file = fileFor (folder, design);

        if (! TessaEffectProcessor::writePresetFile (*processor.getStateAsXml(), file))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }

        // Printed only after a successful write, so the output lists exactly the files that were
        // made.
        std::cout << file.getRelativePathFrom (folder) << "\n";
    }

    return 0;
}
