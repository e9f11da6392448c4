/*
 * Loads the built VST3 bundle through a small host, as a DAW would, and checks what that host can
 * see: scan data, parameters, buses, sound, saved state and editor. The fixture loads a fresh
 * instance for each test and maps string IDs to hosted parameters. Audio tests set parameters,
 * prepare, render a repeatable signal block by block and compare the output with the input shifted
 * by the reported latency, or with a twin instance. State tests pass the host's state block from
 * one instance to another, and two helpers rewrite a value inside that block. Editor tests run the
 * message loop between steps, and skip where there is no display.
 */
#include "VstTestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace
{
    // The path comes from a build definition and must be absolute, as juce::File expects.
    const juce::File pluginBundle { TV_PLUGIN_BUNDLE };

    // settleSamples and renderSamples are plain sample counts that mean half a second and one
    // second at this rate, so they have to change along with it.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // One row of the table that the parameter tests compare with the host's view. The row order is
    // itself tested, because row i must describe hosted parameter i.
    struct ExpectedParameter
    {
        // Serves twice: the fixture looks up the hosted parameter by it, and the numeric VST3 ID
        // is derived from it.
        const char* id;
        const char* name;
        const char* label;
        // Position on the 0 to 1 travel, not the value in dB or percent. Five decimals are enough
        // for the 1.0e-5 tolerance: (96 / 108)^4 is 0.624295, about 0.000005 from the 0.62430 in
        // the table.
        float normalisedDefault;
        int numSteps; // 0 for a continuous parameter
    };

    // Normalised defaults: the gains' skew puts 0 dB at ((0 + 96) / 108)^4 of the travel.
    const ExpectedParameter expectedParameters[] {
        { "mainOn", "On/Off", "", 1.0f, 2 },
        { "mainIn", "Input", "dB", 0.62430f, 0 },
        { "mix", "Mix", "%", 0.5f, 0 },
        { "mainOut", "Output", "dB", 0.62430f, 0 },
        { "modOn", "Mod On/Off", "", 1.0f, 2 },
        { "modRate", "Mod Rate", "", 0.5f, 11 },
        { "mode", "Mode", "", 0.0f, 3 },
        { "RM", "Ring Mod On/Off", "", 1.0f, 2 },
        { "drive", "Drive", "%", 0.5f, 0 },
        { "freq", "Frequency", "%", 0.5f, 0 },
        { "mod", "Modulation", "%", 0.0f, 0 },
        { "tone", "Tone", "%", 0.5f, 0 },
        { "fbk", "Feedback", "%", 0.5f, 0 },
    };

    // Thirteen. The host's own list is one longer, because the bypass follows these.
    constexpr int numPluginParameters = static_cast<int> (std::size (expectedParameters));

    // White noise from -0.25 up to just under 0.25. It does not repeat itself the way a sine does,
    // so a wrong lag cannot match as well as the right one.
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
    {
        // The fixed seed makes each call with the same sizes return the same samples, so a failure
        // can be reproduced.
        juce::Random random (0x5eed);
        juce::AudioBuffer<float> noise (numChannels, numSamples);

        // Channels are filled one after the other from one generator, so left and right differ and
        // swapped channels would show up.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (channel, i, 0.5f * random.nextFloat() - 0.25f);

        return noise;
    }

    // Result of findLag: the best delay in samples and the peak error that remains at that delay.
    struct LagMatch
    {
        int lag = -1;
        float largestDifference = std::numeric_limits<float>::infinity();
    };

    // The delay at which the output best matches the input from sample `from` on, and how far
    // apart the two are there.
    LagMatch findLag (const float* input, const float* output, int numSamples, int from, int maxLag)
    {
        // Needs `from` to be at least maxLag, since input[i - lag] reaches back that far. The
        // calls here use 24000 and 1024.
        LagMatch best;
        auto bestSum = std::numeric_limits<double>::infinity();

        // Tries each lag and keeps the one with the smallest sum of absolute differences. The
        // strict comparison below lets the smaller lag win a tie.
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double sum = 0.0;

            for (int i = from; i < numSamples; ++i)
                sum += std::abs (output[i] - input[i - lag]);

            if (sum < bestSum)
            {
                bestSum = sum;
                best.lag = lag;
            }
        }

        // The sum picks the lag, but the peak judges it: a single wrong sample hardly moves a sum
        // over 24000 samples, yet shows in full here. The peak has to start from zero, as the
        // initial infinity would survive the maximum.
        best.largestDifference = 0.0f;

        for (int i = from; i < numSamples; ++i)
            best.largestDifference = juce::jmax (best.largestDifference, std::abs (output[i] - input[i - best.lag]));

        return best;
    }

    // Half a second lets the mixer's and the gains' ramps settle before the comparison starts.
    constexpr int settleSamples = 24000;
    // One second, which leaves 24000 samples to compare after settleSamples.
    constexpr int renderSamples = 48000;
    // Upper end of the lag search. A path that is later than this would be reported with some
    // wrong lag, so it must stay above the plug-in's largest latency and below settleSamples.
    constexpr int maxLag = 1024;
    // About -100 dB relative to full scale, which leaves room for rounding in the ramps and gains
    // but not for an audible difference.
    constexpr float exactTolerance = 1.0e-5f;

    // An empty DISPLAY counts as none. The editor tests call this first and skip when it is false.
    bool hasDisplay()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    // The host's state block with one attribute of the plug-in's "Extras" element set anew, as a
    // project saved by an earlier session would hold it. The plug-in's own block (JUCE's XML block)
    // sits in the VST3 component state, followed by the client's private data, which is kept.
    juce::MemoryBlock withExtrasAttribute (const juce::MemoryBlock& hostState, const juce::String& name, double value)
    {
        // The host's state is itself a JUCE XML block, and the plug-in's state is Base64 text
        // inside its IComponent element. So there are two layers to unpack here and to pack again
        // in reverse order below.
        auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;

        // An empty block tells the caller that the state did not have the expected form. The
        // caller asserts a size above zero before it restores anything.
        if (component == nullptr)
            return {};

        // MemoryBlock's Base64 is JUCE's own variant with the size in front, so both directions
        // have to go through MemoryBlock and not through a standard coder.
        juce::MemoryBlock componentState;
        componentState.fromBase64Encoding (component->getAllSubText());

        const auto* bytes = static_cast<const char*> (componentState.getData());
        // A JUCE XML block starts with a four-byte marker and a four-byte little-endian text
        // length, so the text begins at byte 8. With a length of 300, the first 308 bytes are
        // taken as the plug-in's own and the rest as the client's.
        const auto ownSize = 8 + (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        auto state = juce::AudioProcessor::getXmlFromBinary (bytes, (int) ownSize);
        auto* extras = state != nullptr ? state->getChildByName ("Extras") : nullptr;

        if (extras == nullptr || ownSize > componentState.getSize())
            return {};

        extras->setAttribute (name, value);

        // The new value can make the text longer or shorter, so the block is written afresh with a
        // matching length field, and the client's bytes are then appended unchanged.
        juce::MemoryBlock rebuilt;
        juce::AudioProcessor::copyXmlToBinary (*state, rebuilt);
        rebuilt.append (bytes + ownSize, componentState.getSize() - ownSize);

        // getAllSubText joins the text it finds, so old text left in place would run together with
        // the new and spoil the decoding.
        component->deleteAllTextElements();
        component->addTextElement (rebuilt.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*outer, result);
        return result;
    }

    // Shared by all suites that need a loaded plug-in. The aliases below let one class serve under
    // several suite names, so results can be filtered by topic. GoogleTest builds a new fixture
    // for each test, so parameter changes do not carry over.
    class HostedPluginTest : public testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running, so tests may use `plugin` and
        // parameter() without checking for null.
        void SetUp() override
        {
            plugin = createInstance();
            ASSERT_NE (plugin, nullptr);

            for (const auto& expected : expectedParameters)
            {
                auto* found = testhost::findParameter (*plugin, expected.id);
                ASSERT_NE (found, nullptr) << "no hosted parameter for " << expected.id;
                parameters[expected.id] = found;
            }
        }

        // Uses EXPECT because ASSERT macros cannot leave a function that returns a value. The
        // result may therefore be null, and callers have to assert on it before use.
        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = host.createInstance (sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        // Knows the IDs in expectedParameters and belongs to `plugin` alone: other instances need
        // testhost::findParameter. An unknown ID throws from at().
        juce::AudioProcessorParameter& parameter (const juce::String& id)
        {
            return *parameters.at (id);
        }

        // As a user types a value into the host's parameter field.
        void setFromText (const juce::String& id, const juce::String& text)
        {
            auto& target = parameter (id);
            // The text goes through the plug-in's own conversion to the 0 to 1 travel. "0" for
            // mainIn, for instance, means 0 dB and becomes about 0.6243.
            testhost::setParameter (target, target.getValueForText (text));
        }

        // With no wet signal and unity input gain the output is the input, late by the latency.
        void passDryOnly()
        {
            // Both are set outright, because a fresh instance may have loaded a preset and need
            // not stand at the parameter defaults.
            setFromText ("mix", "0");
            setFromText ("mainIn", "0");
        }

        // Declared before `plugin`, so it is destroyed after it and the host outlives the instance
        // it created.
        testhost::VstTestHost host { pluginBundle };
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        // The pointers belong to `plugin` and are valid for as long as it lives.
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;
    };

    using HostPlugin = HostedPluginTest;
    using HostParameters = HostedPluginTest;
    using HostBuses = HostedPluginTest;
    using HostAudio = HostedPluginTest;
    using HostState = HostedPluginTest;
    using HostPresets = HostedPluginTest;
    using HostEditor = HostedPluginTest;
}

// Needs no instance, so it does without the fixture and looks at the scan result alone.
TEST (HostScan, FindsOneEffectWithTheProductsNameVendorCategoryAndVersion)
{
    testhost::VstTestHost host { pluginBundle };
    ASSERT_TRUE (pluginBundle.isDirectory()) << pluginBundle.getFullPathName();

    const auto types = host.scan();
    // Fatal, because getFirst() below gives no description to dereference when the list is empty.
    ASSERT_EQ (types.size(), 1);

    const auto& description = *types.getFirst();
    EXPECT_EQ (description.name, "Tessaly Vorblax");
    EXPECT_EQ (description.manufacturerName, "Brenvoltic");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    // The category may list several terms in one string, so each is looked for on its own and
    // their order does not matter.
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_TRUE (description.category.contains ("Distortion")) << description.category;
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostPlugin, AnswersAsAStereoEffectWithoutMidiOrTail)
{
    testhost::prepare (*plugin, sampleRate, blockSize);

    EXPECT_EQ (plugin->getName(), "Tessaly Vorblax");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());

    // Fatal, because the layout checks below read bus 0 in each direction.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

TEST_F (HostPlugin, AnnouncesOneProgramWithAnEmptyName)
{
    const auto lists = testhost::readProgramLists (*plugin);

    ASSERT_TRUE (lists.unitInfoAvailable);
    EXPECT_EQ (lists.numLists, 1);
    // Fatal, because the next line reads the first name.
    ASSERT_EQ (lists.programNames.size(), 1);
    EXPECT_EQ (lists.programNames[0], "");
}

TEST_F (HostParameters, ThirteenInHostOrderWithStableIdsNamesLabelsAndDefaults)
{
    const auto& hostParameters = plugin->getParameters();
    // The extra one is the bypass. The fatal check also keeps the index in the loop within the
    // list.
    ASSERT_EQ (hostParameters.size(), numPluginParameters + 1);

    for (int index = 0; index < numPluginParameters; ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        // The parameter ID is offered by the hosted type and not by the base class, hence the
        // cast, which gives null for any other kind of parameter.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (hostParameters[index]);
        ASSERT_NE (hosted, nullptr);

        // Projects address automation by these IDs, so they must follow from the string IDs.
        EXPECT_EQ (hosted->getParameterID(), testhost::vst3ParameterIdFor (expected.id));
        EXPECT_EQ (hosted->getName (100), expected.name);
        EXPECT_EQ (hosted->getLabel(), expected.label);
        EXPECT_NEAR (hosted->getDefaultValue(), expected.normalisedDefault, 1.0e-5f);
        EXPECT_TRUE (hosted->isAutomatable());
        // JUCE describes a continuous parameter by its default step count and not by 0, so the
        // table's 0 is translated here. modRate, as a choice, has to report exactly its 11 steps.
        EXPECT_EQ (hosted->getNumSteps(), expected.numSteps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps()
                                                                 : expected.numSteps);
    }
}

// Coming last, the bypass leaves indices 0 to 12 to the plug-in's own parameters. Its default of 0
// means that processing is on.
TEST_F (HostParameters, ClientAddsATwoStepBypassAfterThePluginsOwn)
{
    const auto& hostParameters = plugin->getParameters();
    ASSERT_EQ (hostParameters.size(), numPluginParameters + 1);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, hostParameters.getLast());
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_F (HostParameters, ChoicesShowTheirNamesInTheHost)
{
    const juce::StringArray modes { "Blaster", "Crusher", "Nuke" };
    const juce::StringArray rates { "1/16", "1/8", "1/4", "2 beats", "3 beats", "4 beats",
                                    "8 beats", "12 beats", "16 beats", "24 beats", "32 beats" };

    const std::pair<const char*, const juce::StringArray*> choices[] { { "mode", &modes }, { "modRate", &rates } };

    // Choice number i of n sits at i / (n - 1) on the travel: "Crusher" at 1 / 2 = 0.5, and "1/4",
    // the third of eleven rates, at 2 / 10 = 0.2. Text and value are checked in both directions,
    // since hosts use both.
    for (const auto& [id, names] : choices)
    {
        auto& choice = parameter (id);
        const auto last = static_cast<float> (names->size() - 1);

        for (int index = 0; index < names->size(); ++index)
        {
            EXPECT_EQ (choice.getText (static_cast<float> (index) / last, 100), (*names)[index]) << id;
            EXPECT_FLOAT_EQ (choice.getValueForText ((*names)[index]), static_cast<float> (index) / last) << id;
        }
    }
}

TEST_F (HostBuses, AcceptsOnlyOutputsOfOneOrTwoChannelsThatHoldTheInput)
{
    using Set = juce::AudioChannelSet;

    // An input and output pair with the answer the plug-in must give to the host.
    struct LayoutCase
    {
        const char* name;
        Set input, output;
        bool accepted;
    };

    const std::vector<LayoutCase> cases {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "no input to stereo", Set::disabled(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "stereo to LCR", Set::stereo(), Set::createLCR(), false },
        { "stereo to quadraphonic", Set::stereo(), Set::quadraphonic(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& layout : cases)
    {
        SCOPED_TRACE (layout.name);
        // Each case starts from stereo, so a case does not depend on the one before, and a refused
        // layout can be seen to leave the stereo layout in place.
        ASSERT_TRUE (testhost::applyLayout (*plugin, Set::stereo(), Set::stereo()));

        EXPECT_EQ (testhost::applyLayout (*plugin, layout.input, layout.output), layout.accepted);

        if (! layout.accepted)
        {
            // A refusal must not leave a half-applied layout behind, such as a new input beside
            // the old output.
            EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), Set::stereo());
            EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), Set::stereo());
        }
    }
}

TEST_F (HostBuses, EveryAcceptedLayoutCarriesTheInputToEachOutputChannel)
{
    using Set = juce::AudioChannelSet;

    struct LayoutCase
    {
        const char* name;
        Set input, output;
    };

    const LayoutCase cases[] {
        { "mono to mono", Set::mono(), Set::mono() },
        { "mono to stereo", Set::mono(), Set::stereo() },
        { "stereo to stereo", Set::stereo(), Set::stereo() },
        { "no input to stereo", Set::disabled(), Set::stereo() },
    };

    const auto input = makeNoise (2, renderSamples);

    for (const auto& layout : cases)
    {
        SCOPED_TRACE (layout.name);

        // Each layout gets its own instance, so no delay line or ramp from the previous case can
        // reach this one.
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        // The layout is set before prepare, so that the processing is set up for the channel
        // counts it will run with.
        ASSERT_TRUE (testhost::applyLayout (*instance, layout.input, layout.output));

        // The fixture's parameter() would reach its own plug-in, so the same dry setting as in
        // passDryOnly is made here on the new instance.
        for (const auto* id : { "mix", "mainIn" })
        {
            auto* target = testhost::findParameter (*instance, id);
            ASSERT_NE (target, nullptr);
            testhost::setParameter (*target, target->getValueForText ("0"));
        }

        testhost::prepare (*instance, sampleRate, blockSize);
        const auto latency = instance->getLatencySamples();
        EXPECT_GT (latency, 0);

        const auto output = testhost::render (*instance, input, blockSize);
        ASSERT_EQ (output.getNumChannels(), layout.output.size());

        // For mono to stereo, output channel 1 is compared with input channel 0, as jmin (1, 1 -
        // 1) is 0. For stereo each output has its own input channel.
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
        {
            const auto* out = output.getReadPointer (channel);

            if (layout.input.isDisabled())
            {
                // With no input bus nothing may leak from the noise handed to render, so exact
                // silence is expected and no tolerance is given.
                EXPECT_EQ (output.getMagnitude (channel, settleSamples, renderSamples - settleSamples), 0.0f) << channel;
                continue;
            }

            // A mono input feeds both processing channels; a mono output is their mean.
            const auto* in = input.getReadPointer (juce::jmin (channel, layout.input.size() - 1));
            float largestDifference = 0.0f;

            // The lag is taken from the reported latency and not searched for, so a wrong report
            // fails here as much as altered sound does.
            for (int i = settleSamples; i < renderSamples; ++i)
                largestDifference = juce::jmax (largestDifference, std::abs (out[i] - in[i - latency]));

            EXPECT_LT (largestDifference, exactTolerance) << "output channel " << channel;
        }
    }
}

TEST_F (HostAudio, ReportedLatencyIsTheLagOfTheDryAndOfTheBypassedPath)
{
    // The wet signal has to be out of the way, because distorted audio would not match the input
    // at any lag.
    passDryOnly();
    testhost::prepare (*plugin, sampleRate, blockSize);

    const auto latency = plugin->getLatencySamples();
    EXPECT_GT (latency, 0) << "2x over-sampling is on by default";

    const auto input = makeNoise (2, renderSamples);
    const auto dry = testhost::render (*plugin, input, blockSize);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    testhost::setParameter (*bypass, 1.0f);
    // The same instance goes on with the same noise. What is left of the first render and of the
    // switch to bypass falls into the part before settleSamples, which is not compared.
    const auto bypassed = testhost::render (*plugin, input, blockSize);

    for (const auto& [path, output] : { std::pair { "dry", &dry }, std::pair { "bypassed", &bypassed } })
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            // A host shifts its other tracks by the reported latency. If a path had a different
            // lag, it would sound out of time with them, so the measured lag must be equal and not
            // just close.
            const auto match = findLag (input.getReadPointer (channel), output->getReadPointer (channel),
                                        renderSamples, settleSamples, maxLag);
            EXPECT_EQ (match.lag, latency) << path << " path, channel " << channel;
            EXPECT_LT (match.largestDifference, exactTolerance) << path << " path, channel " << channel;
        }
    }
}

TEST_F (HostAudio, ProcessedAudioStaysFiniteFromDefaultsToEveryControlAtItsLimit)
{
    // A name for failure messages and the normalised values to set before the render.
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> normalisedValues;
    };

    const std::vector<std::pair<const char*, float>> limits { { "mainIn", 1.0f }, { "mix", 1.0f }, { "mainOut", 1.0f },
                                                              { "drive", 1.0f }, { "freq", 1.0f }, { "mod", 1.0f },
                                                              { "tone", 1.0f }, { "fbk", 1.0f } };

    // Returns a copy of the limits with a mode added. The values 0, 0.5 and 1 are the three modes
    // at i / 2.
    auto withMode = [&limits] (float mode)
    {
        auto values = limits;
        values.push_back ({ "mode", mode });
        return values;
    };

    // Values carry over from one setting to the next, so the order counts. "as loaded" has to come
    // first, and the last row still runs with mainIn, mix, mainOut and mod at 1.0 from the rows
    // before.
    const Setting settings[] {
        { "as loaded", {} },
        { "Blaster at the limits", withMode (0.0f) },
        { "Crusher at the limits", withMode (0.5f) },
        { "Nuke at the limits", withMode (1.0f) },
        { "Nuke at the lower limits", { { "mode", 1.0f }, { "drive", 0.0f }, { "freq", 0.0f }, { "tone", 0.0f }, { "fbk", 0.0f } } },
    };

    testhost::prepare (*plugin, sampleRate, blockSize);
    const auto input = testhost::makeDecayingSine (2, renderSamples, sampleRate, 1.0f);

    for (const auto& setting : settings)
    {
        for (const auto& [id, value] : setting.normalisedValues)
            testhost::setParameter (parameter (id), value);

        // The instance is not reset between settings, so a non-finite value caught in its state
        // could also surface in later renders.
        const auto output = testhost::render (*plugin, input, blockSize);
        EXPECT_TRUE (testhost::allFinite (output)) << setting.name;
    }
}

// A DAW plays an audio file that holds NaN and infinite samples, as a broken render or a corrupt
// file gives: the plug-in's output stays finite and is exactly what it makes of the file with
// silence in place of the bad samples, so nothing of them is left in any state once they passed.
TEST_F (HostAudio, AWavFileWithNanSamplesLeavesTheOutputFiniteAndAsIfTheyWereSilence)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const auto numSamples = renderSamples;

    // `clean` becomes the reference: the same sound with zeros wherever the other buffer gets a
    // bad sample.
    auto clean = testhost::makeDecayingSine (2, numSamples, sampleRate, 0.8f);
    auto withBadSamples = clean;
    // Start and length of each bad stretch: a single sample in one channel, a run of 100 in both,
    // and a single one with infinity on the left and NaN on the right.
    const std::pair<int, int> stretches[] { { 6000, 1 }, { 12345, 100 }, { 30000, 1 } };

    for (const auto& [start, length] : stretches)
    {
        for (int i = start; i < start + length; ++i)
        {
            withBadSamples.setSample (0, i, start == 30000 ? -inf : nan);
            // At 6000 the right channel keeps a good 0.25 in both buffers. This shows that a bad
            // sample on the left does not silence its neighbour.
            withBadSamples.setSample (1, i, start == 6000 ? 0.25f : nan);
            clean.setSample (0, i, 0.0f);
            clean.setSample (1, i, start == 6000 ? 0.25f : 0.0f);
        }
    }

    const juce::TemporaryFile wav (".wav");
    {
        // The block ends the writer's life, which completes the header and closes the stream
        // before the file is opened for reading.
        juce::WavAudioFormat format;
        // With 32 bits JUCE writes floating-point samples, which can hold NaN and infinity where
        // integer samples cannot. The writer takes over the released stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (wav.getFile().createOutputStream().release(), sampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (withBadSamples, 0, numSamples));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav.getFile()));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> fromFile (2, numSamples);
    ASSERT_TRUE (reader->read (&fromFile, 0, numSamples, 0, true, true));
    // Confirms the premise. Had the file format dropped the NaN samples, the comparison below
    // would pass without testing anything.
    ASSERT_TRUE (std::isnan (fromFile.getSample (1, 12345))) << "the file must hold the NaN samples";
    ASSERT_FALSE (testhost::allFinite (fromFile));

    // Wet alone, then dry alone, as the two paths hold their own state and bad samples could
    // linger in either.
    for (const auto* mix : { "100", "0" })
    {
        SCOPED_TRACE (testing::Message() << "mix " << mix);
        // Two instances with equal settings: one plays the damaged file, the other the version
        // with silence.
        auto played = createInstance();
        auto twin = createInstance();
        ASSERT_NE (played, nullptr);
        ASSERT_NE (twin, nullptr);

        // Without feedback noise and the phaser's random holds two instances sound alike.
        for (auto* instance : { played.get(), twin.get() })
        {
            for (const auto& [id, text] : { std::pair { "fbk", "0" }, std::pair { "mod", "0" }, std::pair { "mix", mix } })
            {
                auto* target = testhost::findParameter (*instance, id);
                ASSERT_NE (target, nullptr);
                testhost::setParameter (*target, target->getValueForText (text));
            }

            testhost::prepare (*instance, sampleRate, blockSize);
        }

        const auto output = testhost::render (*played, fromFile, blockSize);
        const auto expected = testhost::render (*twin, clean, blockSize);
        // Needed besides the comparison: juce::jmax keeps its first argument when the second is
        // NaN, so a NaN difference would go unnoticed in the loop below.
        EXPECT_TRUE (testhost::allFinite (output));

        for (int channel = 0; channel < 2; ++channel)
        {
            float largestDifference = 0.0f;

            for (int i = 0; i < numSamples; ++i)
                largestDifference = juce::jmax (largestDifference, std::abs (output.getSample (channel, i) - expected.getSample (channel, i)));

            // Exact equality over the whole render, with no settling time left out, since both
            // instances run the same code from the same start.
            EXPECT_EQ (largestDifference, 0.0f) << "channel " << channel;
        }

        // Two silent outputs would be equal as well. The last block must still carry sound, so
        // muting for good after a bad sample does not pass.
        EXPECT_GT (output.getMagnitude (0, numSamples - blockSize, blockSize), 0.01f);
    }
}

TEST_F (HostState, SavedStateRestoresInAFreshInstance)
{
    // One edit for each of the thirteen parameters, as text in the units that the plug-in shows.
    const std::pair<const char*, const char*> edits[] {
        { "mainOn", "Off" }, { "mainIn", "-6" },  { "mix", "25" },   { "mainOut", "3.5" },
        { "modOn", "Off" },  { "modRate", "1/4" }, { "mode", "Crusher" }, { "RM", "Off" },
        { "drive", "80" },   { "freq", "20" },     { "mod", "40" },   { "tone", "65" },
        { "fbk", "-40" },
    };

    for (const auto& [id, text] : edits)
    {
        auto& target = parameter (id);
        const auto wanted = target.getValueForText (text);
        // A parameter left at its default would look restored even if the state did not hold it.
        ASSERT_NE (wanted, target.getDefaultValue()) << id << " must move away from its default";
        testhost::setParameter (target, wanted);
        EXPECT_NEAR (target.getValue(), wanted, 1.0e-6f) << id;
    }

    // A DAW saves while the session plays.
    testhost::prepare (*plugin, sampleRate, blockSize);
    testhost::render (*plugin, makeNoise (2, 4 * blockSize), blockSize);

    const auto saved = testhost::saveState (*plugin);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    testhost::restoreState (*restored, saved);

    const auto& originals = plugin->getParameters();
    const auto& copies = restored->getParameters();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ (copies.size(), originals.size());

    for (int index = 0; index < originals.size(); ++index)
        EXPECT_NEAR (copies[index]->getValue(), originals[index]->getValue(), 1.0e-5f) << originals[index]->getName (100);

    // Comparing the bytes of a second save also covers what the state holds beyond the parameter
    // values.
    const auto resaved = testhost::saveState (*restored);
    EXPECT_EQ (resaved.getSize(), saved.getSize());
    EXPECT_TRUE (resaved == saved) << "the restored instance saves a different state";
}

// A project opens with an instance switched off or at mix 0: the host restores the state, then
// activates the plug-in, and from its first sample the host hears the input, late by the latency.
TEST_F (HostState, AProjectOpenedWithTheEffectOffOrAtMixZeroPlaysOnlyTheDelayedInputFromTheFirstSample)
{
    using Edits = std::vector<std::pair<const char*, const char*>>;
    // The gains are set far from 0 dB on purpose: -12 and -30 would make the output 42 dB quieter
    // if they still acted, so equality with the input shows that they do not.
    const std::pair<const char*, Edits> settings[] {
        { "effect off", { { "mainOn", "Off" }, { "mainIn", "-12" }, { "mainOut", "-30" } } },
        { "mix 0", { { "mix", "0" }, { "mainOut", "-30" } } },
    };

    // A single block with no settling time, because a ramp from other values to the restored ones
    // would be heard in just these first samples.
    const auto input = makeNoise (2, blockSize);

    for (const auto& [name, edits] : settings)
    {
        SCOPED_TRACE (name);
        auto saved = createInstance();
        ASSERT_NE (saved, nullptr);

        for (const auto& [id, text] : edits)
        {
            auto* target = testhost::findParameter (*saved, id);
            ASSERT_NE (target, nullptr);
            testhost::setParameter (*target, target->getValueForText (text));
        }

        auto opened = createInstance();
        ASSERT_NE (opened, nullptr);
        testhost::restoreState (*opened, testhost::saveState (*saved));
        // Restoring comes before preparing, so the ramps and the latency have to start from the
        // restored values.
        testhost::prepare (*opened, sampleRate, blockSize);
        const auto latency = opened->getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto output = testhost::render (*opened, input, blockSize);

        // Compares exactly, with silence before the latency has passed. If the latency were 60,
        // sample 59 would have to be 0 and sample 60 equal to input sample 0. The fatal check
        // stops at the first mismatch and does not report up to 1024 of them.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (output.getSample (channel, i), i < latency ? 0.0f : input.getSample (channel, i - latency))
                    << "channel " << channel << ", sample " << i;
    }
}

TEST_F (HostPresets, FreshInstanceHasLoadedTheDefaultPreset)
{
    // The preset folder lies outside the test program, so without the variable or the file the
    // test is skipped and does not fail.
    const auto* factoryFolder = std::getenv ("TESSALY_VORBLAX_FACTORY_PRESETS");

    if (factoryFolder == nullptr || *factoryFolder == 0)
        GTEST_SKIP() << "TESSALY_VORBLAX_FACTORY_PRESETS is not set";

    const auto defaultPreset = juce::File (juce::String::fromUTF8 (factoryFolder))
                                   .getChildFile ("Animated")
                                   .getChildFile ("[Nuke] Triangle Of Destruction.brvx");

    if (! defaultPreset.existsAsFile())
        GTEST_SKIP() << "no default preset yet at " << defaultPreset.getFullPathName();

    auto& mode = parameter ("mode");
    // The parameter's own default is "Blaster" at 0, so "Nuke" can only come from a loaded preset.
    EXPECT_NE (mode.getValue(), mode.getDefaultValue());
    EXPECT_EQ (mode.getText (mode.getValue(), 100), "Nuke");
}

TEST_F (HostEditor, OpensAndClosesThroughTheHostWhileAudioRuns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the hosted editor needs an X server";

    testhost::prepare (*plugin, sampleRate, blockSize);
    const auto input = testhost::makeDecayingSine (2, 8 * blockSize, sampleRate, 0.5f);

    // Reopening catches resources that the first editor released for good.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);

        {
            // The window lives in its own scope, so it is closed by the time the active editor is
            // checked.
            testhost::HostedEditorWindow window (*plugin);
            ASSERT_NE (window.getEditor(), nullptr);

            // Opening and painting happen through messages, so the loop has to run before the
            // window can be on screen.
            testhost::runMessageLoop (200);
            testhost::render (*plugin, input, blockSize);
            testhost::runMessageLoop (100);

            EXPECT_TRUE (window.isOnScreen());
            EXPECT_GT (window.getEditor()->getWidth(), 10);
            EXPECT_GT (window.getEditor()->getHeight(), 10);
        }

        // Gives the closing its time in the message loop before the plug-in is asked whether an
        // editor is left.
        testhost::runMessageLoop (100);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}

TEST_F (HostEditor, OpensAtTheDesignSizeOrAtTheRestoredInterfaceSize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the hosted editor needs an X server";

    {
        // Scoped so that the first editor is gone before the state is saved and the second one
        // opens.
        testhost::HostedEditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        testhost::runMessageLoop (100);
        EXPECT_EQ (window.getEditor()->getWidth(), 500);
        EXPECT_EQ (window.getEditor()->getHeight(), 685);
    }

    const auto state = withExtrasAttribute (testhost::saveState (*plugin), "InterfaceSize", 1.5);
    // An empty block means that the saved state had no Extras element to change.
    ASSERT_GT (state.getSize(), 0u);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    testhost::restoreState (*restored, state);

    testhost::HostedEditorWindow window (*restored);
    ASSERT_NE (window.getEditor(), nullptr);
    testhost::runMessageLoop (100);
    // The design size times 1.5: 500 becomes 750, and 685 becomes 1027.5, rounded up to 1028.
    EXPECT_EQ (window.getEditor()->getWidth(), 750);
    EXPECT_EQ (window.getEditor()->getHeight(), 1028);
}

TEST_F (HostEditor, HostResizeKeepsTheAspectRatioWithinTheLimits)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the hosted editor needs an X server";

    testhost::HostedEditorWindow window (*plugin);
    auto* editor = window.getEditor();
    ASSERT_NE (editor, nullptr);
    testhost::runMessageLoop (100);

    // A size the host asks for, which need not fit the ratio or the limits.
    struct Request
    {
        int width, height;
    };

    // The requests are too wide, too tall, beyond both limits and below both. The last one already
    // fits and has to stay last, because the checks after the loop expect its size unchanged.
    for (const auto& request : { Request { 800, 800 }, Request { 600, 1200 }, Request { 3000, 3000 }, Request { 100, 100 },
                                 Request { 1000, 300 }, Request { 750, 1028 } })
    {
        SCOPED_TRACE (juce::String (request.width) + " x " + juce::String (request.height));
        editor->setSize (request.width, request.height);
        // A correction of the size may arrive as a message, so it gets 50 ms before the size is
        // read.
        testhost::runMessageLoop (50);

        const auto width = editor->getWidth();
        const auto height = editor->getHeight();
        // The limits are half and twice the design size of 500 by 685, with 342.5 cut to 342.
        EXPECT_GE (width, 250);
        EXPECT_LE (width, 1000);
        EXPECT_GE (height, 342);
        EXPECT_LE (height, 1370);
        // Whole pixels cannot meet the ratio exactly. A height of 342 gives a width of 249.6
        // against the 250 allowed, hence the tolerance of one pixel.
        EXPECT_NEAR ((double) width, height * 500.0 / 685.0, 1.0) << width << " x " << height;
    }

    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_EQ (editor->getHeight(), 1028);
}

TEST_F (HostEditor, OpensAndClosesRepeatedlyWhileAudioRunsOnItsOwnThread)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the hosted editor needs an X server";

    testhost::prepare (*plugin, sampleRate, blockSize);
    const auto input = testhost::makeDecayingSine (2, blockSize, sampleRate, 0.5f);

    // Shared between the two threads: this one sets `stop`, the audio thread writes the other two,
    // and all are atomic so that neither needs a lock.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    // A host's audio thread keeps processing while the user opens and closes the window.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // processBlock works in place, so the buffer holds the last output and needs fresh
            // input before each block.
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, channel, 0, blockSize);

            plugin->processBlock (buffer, midi);
            // Once false it stays false. Loading and storing separately loses nothing, because the
            // audio thread is the sole writer.
            finite = finite.load() && testhost::allFinite (buffer);
            ++blocks;
            // A block lasts about 10.7 ms, so with a pause of 2 ms the audio can run faster than
            // real time while the message thread still gets its turn.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        {
            testhost::HostedEditorWindow window (*plugin);
            ASSERT_NE (window.getEditor(), nullptr);
            // Alternates long and short openings, so that some editors close soon after they
            // appear.
            testhost::runMessageLoop (round % 2 == 0 ? 150 : 30);
            EXPECT_TRUE (window.isOnScreen());
        }
        testhost::runMessageLoop (20);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    stop = true;
    // After the join no block is running, so the values read below are final.
    audio.join();
    // The message loops add up to about 660 ms. More than 50 blocks in that time show that audio
    // did run beside the editor.
    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (finite.load());
}

namespace
{
    // The host's project state with the plug-in's over-sampling code replaced, as a project saved
    // with another choice in the main menu holds it. The code is one digit inside the plug-in's own
    // block, so replacing it in place keeps every length field valid.
    juce::MemoryBlock withOversamplingCode (const juce::MemoryBlock& hostState, int code)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock pluginState;
        if (component == nullptr || ! pluginState.fromBase64Encoding (component->getAllSubText()))
            return {};

        const juce::String attribute { "OverSampling=\"" };
        auto* bytes = static_cast<char*> (pluginState.getData());
        // Built with an explicit length, because the block holds binary bytes and a zero among
        // them would end a plain C string.
        const std::string text (bytes, pluginState.getSize());
        const auto at = text.find (attribute.toStdString());
        // The attribute text is 14 characters long, so the digit is at offset 14 and its closing
        // quote has to be at 15. A code of two digits fails this check, as it could not be
        // replaced without moving the bytes behind it.
        if (at == std::string::npos || text[at + (size_t) attribute.length() + 1] != '"')
            return {};

        // Works for codes 0 to 9, which fit into the one character.
        bytes[at + (size_t) attribute.length()] = static_cast<char> ('0' + code);
        component->deleteAllTextElements();
        component->addTextElement (pluginState.toBase64Encoding());

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*head, changed);
        return changed;
    }
}

// The test host cannot reach the menu inside the plug-in's window, so the over-sampling choice
// arrives the other way a host delivers it, with a restored project.
TEST_F (HostAudio, LatencyTheHostSeesFollowsAnOversamplingChangeAndIsTheDryPathsLag)
{
    passDryOnly();
    testhost::prepare (*plugin, sampleRate, blockSize);
    const auto input = makeNoise (2, renderSamples);

    int previous = plugin->getLatencySamples();
    // Each code has to give another latency than the one before it, since the wait below ends on a
    // change, so a reordered list needs neighbours that differ. Code 0 is the one with no latency.
    for (const auto code : { 5, 0, 7, 1 })
    {
        SCOPED_TRACE ("over-sampling code " + juce::String (code));
        // Saved anew each round from the running plug-in, so the dry setting made at the start
        // comes back with each restore.
        const auto state = withOversamplingCode (testhost::saveState (*plugin), code);
        ASSERT_GT (state.getSize(), 0u);
        testhost::restoreState (*plugin, state);

        // JUCE's VST3 client tells the host from its own message thread, a moment later.
        for (int waited = 0; waited < 2000 && plugin->getLatencySamples() == previous; waited += 10)
            testhost::runMessageLoop (10);

        // The wait ends as soon as the value changes, or after 2000 ms in steps of 10. When it
        // times out, the latency still equals `previous` and the check below fails.
        const auto latency = plugin->getLatencySamples();
        if (code == 0)
            EXPECT_EQ (latency, 0);
        else
            EXPECT_GT (latency, 0);
        EXPECT_NE (latency, previous);
        previous = latency;

        const auto dry = testhost::render (*plugin, input, blockSize);
        for (int channel = 0; channel < 2; ++channel)
        {
            // The dry path has to be delayed anew for each choice. A delay still set for the
            // previous code would show up here as a wrong lag.
            const auto match = findLag (input.getReadPointer (channel), dry.getReadPointer (channel), renderSamples,
                                        settleSamples, maxLag);
            EXPECT_EQ (match.lag, latency) << "channel " << channel;
            EXPECT_LT (match.largestDifference, exactTolerance) << "channel " << channel;
        }
    }
}
