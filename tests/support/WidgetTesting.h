#pragma once

#include "support/RealWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Helpers for driving widgets in tests: synthesised mouse events, the message queue and a record
// of the gestures a processor saw (parameters are set with support/ParameterSetting.h).
namespace widgets
{
    // Delivers the queued messages (async updates, Value notifications, button clicks).
    inline void pumpMessages (int milliseconds = 30)
    {
        realwindow::pumpMessages (milliseconds);
    }

    // An event as JUCE delivers it to `component`, positions in its own coordinates. Handy for
    // everything but hover, which JUCE reads from the desktop's mouse sources.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> pressPosition,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, pressPosition, now, clicks, position != pressPosition };
    }

    inline juce::ModifierKeys buttonAnd (int flags)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags);
    }

    inline float plainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        return state.getRawParameterValue (id)->load();
    }

    // Counts what a host would record: gestures and value changes, per parameter index.
    class GestureRecorder : public juce::AudioProcessorListener
    {
    public:
        explicit GestureRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
        {
            processor.addListener (this);
        }

        ~GestureRecorder() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index == watchedIndex)
                ++changes;
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            if (index == watchedIndex)
                ++begins;
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            if (index == watchedIndex)
                ++ends;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void watch (juce::AudioProcessorValueTreeState& state, const juce::String& id)
        {
            watchedIndex = state.getParameter (id)->getParameterIndex();
            begins = ends = changes = 0;
        }

        juce::AudioProcessor& processor;
        int watchedIndex = -1;
        int begins = 0, ends = 0, changes = 0;
    };

    // Colour of one pixel, unpremultiplied.
    inline juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        const auto close = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) <= tolerance; };
        return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
            && close (a.getBlue(), b.getBlue());
    }

    // Paints a component's own drawing (not its children) into a transparent image of its size.
    inline juce::Image paintOnly (juce::Component& component, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    inline bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    inline bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    return true;
        return false;
    }
}
