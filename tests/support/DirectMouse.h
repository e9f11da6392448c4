#pragma once

#include "support/WidgetTesting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Calls a component's mouse handlers directly, with events built as JUCE builds them and in the
// order a real mouse gives them (a double click is press, release, press with two clicks, release,
// then mouseDoubleClick). No window is needed; but whatever reads the desktop's mouse state
// (isMouseOver, isMouseButtonDown) does not see these events: hover needs a real window.
namespace testsupport
{
    class DirectMouse
    {
    public:
        explicit DirectMouse (juce::Component& target) : component (target) {}

        void move (juce::Point<float> position)
        {
            component.mouseMove (event (position, position, 1, {}));
        }

        void press (juce::Point<float> position, int clicks = 1, juce::ModifierKeys modifiers = {})
        {
            downPosition = position;
            pressClicks = clicks;
            buttonModifiers = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
            component.mouseDown (event (position, position, clicks, buttonModifiers));
        }

        void drag (juce::Point<float> position)
        {
            component.mouseDrag (event (position, downPosition, pressClicks, buttonModifiers));
        }

        // JUCE's mouse-up carries the buttons that were held.
        void release (juce::Point<float> position)
        {
            component.mouseUp (event (position, downPosition, pressClicks, buttonModifiers));
        }

        void doubleClick (juce::Point<float> position)
        {
            press (position, 1);
            release (position);
            press (position, 2);
            release (position);
            component.mouseDoubleClick (event (position, position, 2, buttonModifiers));
        }

    private:
        juce::MouseEvent event (juce::Point<float> position, juce::Point<float> down, int clicks, juce::ModifierKeys modifiers) const
        {
            return widgets::mouseEvent (component, position, down, modifiers, clicks);
        }

        juce::Component& component;
        juce::Point<float> downPosition;
        int pressClicks = 1;
        juce::ModifierKeys buttonModifiers;
    };
}
