#pragma once

#include "editor/CommonControlLookAndFeel.h"
#include "editor/TessaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one panel as the editor does: on the window's background colour, drawn by the shared main
// look and feel (or the panel's own), both at the scale of the panel's width.
class PanelStage : public juce::Component
{
public:
    PanelStage (juce::Component& panelToShow, float designWidth, float designHeight, float scaleToUse,
                CommonControlLookAndFeel* panelLookAndFeel = nullptr)
        : panel (panelToShow), ownLookAndFeel (panelLookAndFeel), scale (scaleToUse)
    {
        lnfHelper->lookAndFeel.scale = scale;
        if (ownLookAndFeel != nullptr)
        {
            ownLookAndFeel->scale = scale;
            panel.setLookAndFeel (ownLookAndFeel);
        }

        addAndMakeVisible (panel);
        setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
    }

    ~PanelStage() override
    {
        panel.setLookAndFeel (nullptr);
        lnfHelper->lookAndFeel.scale = 1.0f;
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (lnfHelper->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        panel.setBounds (getLocalBounds());
    }

    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    juce::Component& panel;
    CommonControlLookAndFeel* ownLookAndFeel;
    float scale;
};
