#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider that drags eight times finer while shift is held and shows its value in an attached
// caption (a label or a button's text) while the mouse is over it or dragging it.
class FineTuneSlider : public juce::Slider
{
public:
    FineTuneSlider();
    ~FineTuneSlider() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // A label or a button that already holds its resting text; null detaches. Not owned.
    void attachLabel (juce::Component* caption);
    void updateValueLabel();

    bool fineMode = false;
    juce::String labelText;
    juce::String valueText;
    juce::Label* attachedLabel = nullptr;
    juce::Button* attachedButton = nullptr;

    static constexpr int normalDragExtent = 250;
    static constexpr int fineDragExtent = 2000;

private:
    void reanchorDrag (const juce::MouseEvent& e);

    // JUCE measures a drag from the press; after a change of speed the events are shifted so that
    // the drag continues from where the change happened.
    juce::Point<float> dragOffset;
    juce::Point<float> lastDragPosition;
    double valueAtPress = 0.0;
};
