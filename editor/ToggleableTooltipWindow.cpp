/*
 * Filters JUCE's tip lookup by editor and by the user's switch before the base class is asked.
 */
#include "ToggleableTooltipWindow.h"

ToggleableTooltipWindow::ToggleableTooltipWindow (juce::Component& editorToServe)
    : juce::TooltipWindow (nullptr), editor (editorToServe)
{
}

ToggleableTooltipWindow::~ToggleableTooltipWindow()
{
}

juce::String ToggleableTooltipWindow::getTipFor (juce::Component& component)
{
    // An empty string tells JUCE to show nothing.
    if (tooltipsHidden || ! (&component == &editor || editor.isParentOf (&component)))
        return {};

    return juce::TooltipWindow::getTipFor (component);
}
