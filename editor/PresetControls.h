#pragma once

#include "PathButton.h"
#include "PureTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TessaEffectProcessor;

class PresetControls : public juce::Component
{
public:
    PresetControls (TessaEffectProcessor& processorToUse, juce::StringRef) : processor (processorToUse) {}
    ~PresetControls() override {}

    void setLoadedPreset (juce::File, bool) {}

    std::function<void()> onSaveRequested;
    TessaEffectProcessor& processor;
};
