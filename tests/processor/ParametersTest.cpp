/*
 * Pins the parameter set that a host and saved states depend on: ids, order, names, labels,
 * defaults, ranges and choice lists. Each test builds its own PassThroughProcessor and looks
 * parameters up by id through the value tree state. The table of expected parameters drives both
 * the host-order test and the listener test, so a new parameter has to be added there first. The
 * last two tests cover the change flags, which a consumer clears with an exchange before it reads
 * the values.
 */
#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

namespace
{
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        const char* label;
        float defaultValue;
    };

    // The order is part of the check, because the host's list is compared with this table index by
    // index. Defaults are in real units; for a choice they are the index, so modRate 5 means the
    // sixth entry, which the rate table maps to 4 beats.
    const ExpectedParameter expectedParameters[] {
        { "mainOn", "On/Off", "", 1.0f },       { "mainIn", "Input", "dB", 0.0f },
        { "mix", "Mix", "%", 50.0f },            { "mainOut", "Output", "dB", 0.0f },
        { "modOn", "Mod On/Off", "", 1.0f },     { "modRate", "Mod Rate", "", 5.0f },
        { "mode", "Mode", "", 0.0f },            { "RM", "Ring Mod On/Off", "", 1.0f },
        { "drive", "Drive", "%", 50.0f },        { "freq", "Frequency", "%", 50.0f },
        { "mod", "Modulation", "%", 0.0f },      { "tone", "Tone", "%", 50.0f },
        { "fbk", "Feedback", "%", 0.0f },
    };

    // The id has to name a registered parameter, since the result is a reference. The check prints
    // the id, so a misspelt one can be found in the output.
    juce::RangedAudioParameter& parameter (TessaEffectProcessor& processor, const char* id)
    {
        auto* found = processor.valueTreeState.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }
}

TEST (Parameters, HostSeesThirteenInOrderWithNamesLabelsAndDefaults)
{
    PassThroughProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // Fatal on purpose: the loop below indexes the table with the host's count, so differing sizes
    // would read past its end.
    ASSERT_EQ (hostParameters.size(), static_cast<int> (std::size (expectedParameters)));

    for (int index = 0; index < hostParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[index]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), expected.id);
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), expected.label);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        // getDefaultValue gives the normalised value, so it is converted back first: for mix, 0.5
        // becomes 50.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue) << expected.id;
        // The raw value is checked as well, because it is a separate atomic in real units and must
        // already hold the default in a new instance.
        EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }
}

TEST (Parameters, GainRangeIsSkewedSoThatUnityGainSitsAtTwoThirdsOfTheTravel)
{
    PassThroughProcessor processor;

    for (const auto* id : { "mainIn", "mainOut" })
    {
        auto& gain = parameter (processor, id);
        // 0 dB lies 96/108 = 0.8889 along the range from -96 to 12. The expected 0.62430 is that
        // proportion to the power 4, so this line fixes the skew without reading it.
        EXPECT_NEAR (gain.convertTo0to1 (0.0f), 0.62430f, 1.0e-5f);
        EXPECT_FLOAT_EQ (gain.convertFrom0to1 (0.0f), -96.0f);
        EXPECT_FLOAT_EQ (gain.convertFrom0to1 (1.0f), 12.0f);
        EXPECT_FLOAT_EQ (gain.getNormalisableRange().interval, 0.01f);
    }
}

TEST (Parameters, ContinuousPercentagesAndTheirRanges)
{
    PassThroughProcessor processor;

    struct Range { const char* id; float start, end, interval; };
    // An interval of 0 means the value is not snapped to steps; only mix has steps, of 0.01. The
    // feedback range is the one that goes below zero.
    const Range ranges[] { { "mix", 0, 100, 0.01f }, { "drive", 0, 100, 0 }, { "freq", 0, 100, 0 },
                           { "mod", 0, 100, 0 },     { "tone", 0, 100, 0 },  { "fbk", -100, 100, 0 } };

    for (const auto& expected : ranges)
    {
        const auto& range = parameter (processor, expected.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start) << expected.id;
        EXPECT_FLOAT_EQ (range.end, expected.end) << expected.id;
        EXPECT_FLOAT_EQ (range.interval, expected.interval) << expected.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << expected.id;
    }
}

TEST (Parameters, ChoiceListsAndTheRateTable)
{
    PassThroughProcessor processor;

    auto* rate = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "modRate"));
    ASSERT_NE (rate, nullptr);
    EXPECT_EQ (rate->choices, FrameworkParameters::modRateNames);
    EXPECT_EQ (rate->choices[0], "1/16");
    EXPECT_EQ (rate->choices[10], "32 beats");

    EXPECT_FLOAT_EQ (FrameworkParameters::modRateLookup[0], 0.25f);
    EXPECT_FLOAT_EQ (FrameworkParameters::modRateLookup[5], 4.0f);
    EXPECT_FLOAT_EQ (FrameworkParameters::modRateLookup[10], 32.0f);
    // One choice index selects from both lists, so a name added without its length in beats would
    // shift or overrun the lookup.
    EXPECT_EQ (static_cast<int> (FrameworkParameters::modRateLookup.size()), FrameworkParameters::modRateNames.size());

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Blaster", "Crusher", "Nuke" }));
}

TEST (Parameters, SharedNamesAndTheDefaultPresetLocation)
{
    EXPECT_EQ (product::productName, "Tessaly Vorblax");
    EXPECT_EQ (product::fileName, "TessalyVorblax");
    EXPECT_EQ (Parameters::parameterIds, juce::StringArray ({ "mode", "RM", "drive", "freq", "mod", "tone", "fbk" }));
    EXPECT_EQ (Parameters::defaultPreset.getFileName(), "[Nuke] Triangle Of Destruction.brvx");
    EXPECT_EQ (Parameters::defaultPreset.getParentDirectory().getFileName(), "Animated");
    EXPECT_EQ (Parameters::defaultPreset.getParentDirectory().getParentDirectory(), PlatformFolders::factoryPresetFolder());
}

TEST (ParameterListener, CollapsesChangesIntoOneMarkerAndKeepsAChangeMadeDuringARead)
{
    PassThroughProcessor processor;
    // Cleared first, so that only the changes made below can raise the flags.
    processor.frameworkParameterListener.changePending = false;
    processor.effectParameterListener.changePending = false;

    auto& mix = parameter (processor, "mix");
    mix.setValueNotifyingHost (0.2f);
    mix.setValueNotifyingHost (0.3f);
    EXPECT_FALSE (processor.effectParameterListener.changePending.load());

    // The consumer exchanges the flag before reading: one re-read serves both changes.
    EXPECT_TRUE (processor.frameworkParameterListener.changePending.exchange (false));
    // This stands for a change that arrives while the consumer is still reading: the flag was
    // cleared before the read, so it goes up again and the change is not lost.
    mix.setValueNotifyingHost (0.4f);
    EXPECT_TRUE (processor.frameworkParameterListener.changePending.exchange (false));
    EXPECT_FALSE (processor.frameworkParameterListener.changePending.load());

    parameter (processor, "tone").setValueNotifyingHost (0.9f);
    EXPECT_TRUE (processor.effectParameterListener.changePending.load());
    EXPECT_FALSE (processor.frameworkParameterListener.changePending.load());
}

TEST (ParameterListener, WatchesExactlyItsOwnParameters)
{
    PassThroughProcessor processor;

    for (const auto& expected : expectedParameters)
    {
        processor.frameworkParameterListener.changePending = false;
        processor.effectParameterListener.changePending = false;

        auto& changed = parameter (processor, expected.id);
        // Jumps to the far end of the range, so the value is sure to change: mix at 0.5 goes to 1,
        // mainOn at 1 goes to 0.
        changed.setValueNotifyingHost (changed.getValue() > 0.5f ? 0.0f : 1.0f);

        const auto isEffectParameter = Parameters::parameterIds.contains (expected.id);
        // The two expectations are opposites, so each id must raise exactly one flag; an id
        // watched by both listeners or by neither fails.
        EXPECT_EQ (processor.effectParameterListener.changePending.load(), isEffectParameter) << expected.id;
        EXPECT_EQ (processor.frameworkParameterListener.changePending.load(), ! isEffectParameter) << expected.id;
    }
}
