#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's tooltip window, free-standing on the desktop, with JUCE's 700 ms delay. The user can
// switch every tip off. JUCE's tooltip window would show the tip of any component in the process, so
// with two editors open each window answers only for the components of its own editor.
class ToggleableTooltipWindow : public juce::TooltipWindow
{
public:
    explicit ToggleableTooltipWindow (juce::Component& editorToServe);
    ~ToggleableTooltipWindow() override;

    juce::String getTipFor (juce::Component& component) override;

    bool tooltipsHidden = false;

private:
    juce::Component& editor;
};
