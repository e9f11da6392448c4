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

    // A transparent image of the given size with the drawing in it.
    inline juce::Image drawInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    // Paints a component's own drawing (not its children) into a transparent image of its size.
    inline juce::Image paintOnly (juce::Component& component, const std::function<void (juce::Graphics&)>& paint)
    {
        return drawInto (juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), paint);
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

    // How many pixels of the area (the whole image by default) match.
    inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches,
                            juce::Rectangle<int> area = { 0, 0, 1 << 20, 1 << 20 })
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto region = area.getIntersection (image.getBounds());
        auto count = 0;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (matches (pixels.getPixelColour (x, y)))
                    ++count;

        return count;
    }

    // The largest alpha in the area (the whole image by default).
    inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area = { 0, 0, 1 << 20, 1 << 20 })
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto region = area.getIntersection (image.getBounds());
        auto alpha = 0;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                alpha = juce::jmax (alpha, (int) pixels.getPixelColour (x, y).getAlpha());

        return alpha;
    }
}
