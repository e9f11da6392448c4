#include "ProcessorInvariants.h"

#include <cstddef>
#include <cstdint>

// Preset files through loadPreset: each input is written to one temporary file, which a processor
// kept across all inputs loads; a prepared one, so that what it loads is also played.
namespace
{
    constexpr int blockSize = 64;

    struct Instances
    {
        Instances() { processor.prepareToPlay (48000.0, blockSize); }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        TysAudioProcessor processor;
        juce::TemporaryFile file { ".brvx" };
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
    const auto& file = held.file.getFile();

    // No bytes leaves no file: the missing-file case.
    if (! file.replaceWithData (data, size) && size > 0)
        return 0;

    held.processor.loadPreset (file);
    ProcessorInvariants::checkState (held.processor);
    ProcessorInvariants::checkProcessing (held.processor, blockSize);
    return 0;
}
