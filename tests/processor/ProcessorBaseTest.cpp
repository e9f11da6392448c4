/*
 * Checks what the processor base answers to a host before any audio runs: the bus layouts it
 * takes, its fixed program, MIDI and tail answers, and the member values of a new instance. Most
 * checks use PassThroughProcessor, whose call counters also show that construction alone reaches
 * no product hook. The product's own processor appears only at the end, for its over-sampling
 * defaults.
 */
#include "effect/PluginProcessor.h"
#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;

    // Builds a layout with exactly one input and one output bus. JUCE turns down a layout whose
    // bus counts differ from the processor's before it asks the processor itself.
    Layout layoutOf (juce::AudioChannelSet input, juce::AudioChannelSet output)
    {
        Layout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }
}

TEST (ProcessorBase, AcceptsOnlyMonoOrStereoOutputsWithNoMoreInputsThanOutputs)
{
    PassThroughProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case { Layout layout; bool accepted; const char* what; };
    // Both halves of the rule have a case: stereo to mono fails because 2 inputs exceed 1 output,
    // while mono to four channels fails on the output count alone. A disabled input counts as 0
    // channels and passes, but a disabled output does not.
    const Case cases[] {
        { layoutOf (Set::mono(), Set::mono()), true, "mono to mono" },
        { layoutOf (Set::mono(), Set::stereo()), true, "mono to stereo" },
        { layoutOf (Set::stereo(), Set::stereo()), true, "stereo to stereo" },
        { layoutOf (Set::disabled(), Set::stereo()), true, "disabled input to stereo" },
        { layoutOf (Set::stereo(), Set::mono()), false, "stereo to mono" },
        { layoutOf (Set::stereo(), Set::createLCR()), false, "three outputs" },
        { layoutOf (Set::mono(), Set::quadraphonic()), false, "four outputs" },
        { layoutOf (Set::mono(), Set::disabled()), false, "no output" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorBase, FixedAnswersToTheHost)
{
    PassThroughProcessor processor;

    EXPECT_EQ (processor.getName(), "Tessaly Vorblax");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    // Both calls must be without effect: the index stays 0 although 3 was asked for, and the name
    // stays empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorBase, NewInstanceStartsFromTheMemberDefaults)
{
    PassThroughProcessor processor;

    EXPECT_TRUE (processor.effectOn);
    // The mix parameter defaults to 50 %, yet this is 1: a new instance has not yet carried its
    // parameter values over to these members.
    EXPECT_FLOAT_EQ (processor.wetProportion, 1.0f);
    EXPECT_FLOAT_EQ (processor.inputGain.getTargetValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.outputGain.getTargetValue(), 1.0f);
    EXPECT_TRUE (processor.modEnabled);
    EXPECT_FLOAT_EQ (processor.beatsPerCycle, 4.0f);
    EXPECT_EQ (processor.parameterXY, juce::Point<float> (0.5f, 0.5f));
    EXPECT_TRUE (processor.modPositionSync.load());
    EXPECT_TRUE (processor.factoryContent.load());
    EXPECT_DOUBLE_EQ (processor.hostSampleRate, -1.0);
    EXPECT_EQ (processor.oversamplingFactor, 1);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorBase, NoProductHookRunsBeforeTheHostPrepares)
{
    {
        PassThroughProcessor processor;
        // Choosing an over-sampling code before prepareToPlay must only store the choice, without
        // preparing the product.
        processor.setOversamplingCode (3);
        EXPECT_EQ (processor.prepareCalls + processor.updateCalls + processor.resetCalls + processor.processCalls, 0);
    }

    TysAudioProcessor product;
    // Index 1 stands for a factor of 2, but the factor stays 1 here because the processor has not
    // been prepared.
    EXPECT_EQ (product.oversamplingIndex, 1);
    EXPECT_FALSE (product.oversamplingLinearPhase);
    EXPECT_EQ (product.oversamplingFactor, 1);
}
