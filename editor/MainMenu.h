#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TessaEffectProcessor;

class MainMenu : public juce::Component
{
public:
    explicit MainMenu (TessaEffectProcessor& processorToUse) : processor (processorToUse) {}
    ~MainMenu() override {}

    std::function<void()> onResetSize;
    std::function<void()> onShowAbout;
    std::function<void()> onToggleTooltips;
    TessaEffectProcessor& processor;
};
