#include "ProcessorInvariants.h"
#include "support/StateRoundTrip.h"

#include <cstddef>
#include <cstdint>

// Host state blocks into setStateInformation. Two instances live across all inputs, so that every
// state lands on whatever the previous ones left: one the host never prepared (a project restored
// before playback), and one prepared and processing, where an over-sampling setting rebuilds the
// over-sampler and a new path reaches the audio thread. Whenever a state is accepted, the state
// written after it must be accepted by a third instance and restore it exactly.
namespace
{
    constexpr int blockSize = 64;

    struct Instances
    {
        Instances() { prepared.prepareToPlay (48000.0, blockSize); }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        TysAudioProcessor unprepared;
        TysAudioProcessor prepared;
        TysAudioProcessor reloaded;
    };

    // Never destroyed: libFuzzer may exit from any thread at any time.
    Instances& instances()
    {
        static auto* held = new Instances();
        return *held;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instances();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& held = instances();

    for (auto* processor : { &held.unprepared, &held.prepared })
    {
        processor->loadedPresetChanged = false;
        processor->setStateInformation (data, (int) size);
        ProcessorInvariants::checkState (*processor);
    }

    if (held.unprepared.loadedPresetChanged.load())
    {
        const auto fault = TestSupport::stateRoundTripFault (held.unprepared, held.reloaded);
        ProcessorInvariants::require (fault.empty(), fault.c_str());
    }

    ProcessorInvariants::checkProcessing (held.prepared, blockSize);
    return 0;
}
