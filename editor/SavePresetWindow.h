#pragma once

#include "PureTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SavePresetWindow : public juce::Component
{
public:
    explicit SavePresetWindow (juce::StringRef) {}
    ~SavePresetWindow() override {}

    std::function<void()> onSave;
};
