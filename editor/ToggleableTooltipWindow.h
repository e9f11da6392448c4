#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's tooltip window; the user can switch every tip off.
class ToggleableTooltipWindow : public juce::TooltipWindow
{
public:
    ToggleableTooltipWindow() : juce::TooltipWindow (nullptr) {}
    ~ToggleableTooltipWindow() override {}

    juce::String getTipFor (juce::Component& component) override
    {
        return tooltipsHidden ? juce::String() : juce::TooltipWindow::getTipFor (component);
    }

    bool tooltipsHidden = false;
};
