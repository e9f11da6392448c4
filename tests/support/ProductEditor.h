#pragma once

#include "editor/PluginEditor.h"
#include "effect/PluginProcessor.h"

#include <memory>

namespace TestSupport
{
    // The product's editor as a host opens it, typed as the product's window so that tests reach
    // its panels.
    inline std::unique_ptr<TysProcessorEditor> openEditor (TysAudioProcessor& processor)
    {
        return std::unique_ptr<TysProcessorEditor> (dynamic_cast<TysProcessorEditor*> (processor.createEditor()));
    }
}
