/*
 * Turns presses and drags into two normalised values and carries them to two parameters and back.
 * pointToValues sets each axis's drawn position and its juce::Value, which tells the axis
 * attachment synchronously; the attachment converts to the parameter's range. In the other
 * direction setFromParameter writes both with the callback muted. mouseDown announces the gesture
 * before it sets values and mouseUp announces the end, so the writes fall in between. The
 * attachments hold references into the pad, which must therefore outlive them.
 */
#include "XYPad.h"

namespace
{
    float limitToUnit (float value)
    {
        return value < 0.0f ? 0.0f : juce::jmin (value, 1.0f);
    }

    // Tells the listeners at once, so that a value set by the mouse reaches the parameter inside
    // the gesture of the press that set it.
    void setAndNotify (juce::Value& value, float newValue)
    {
        // A float widens to double exactly, so an unchanged coordinate compares equal: a purely
        // horizontal drag sends nothing for Y.
        if ((double) value.getValue() == (double) newValue)
            return;

        value = (double) newValue;
        value.getValueSource().sendChangeMessage (true);
    }
}

XYPad::XYPad() = default;

XYPad::~XYPad() = default;

void XYPad::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void XYPad::mouseDown (const juce::MouseEvent& event)
{
    // Every press opens a gesture, the second press of a double click too: a drag after it sets
    // values again.
    if (! gestureActive)
    {
        gestureActive = true;
        for (auto* listener : gestureListeners)
            listener->padGestureStarted();
    }

    if (event.getNumberOfClicks() >= 2)
        return;

    pointToValues ({ (float) event.x, (float) event.y });
    repaint();
}

void XYPad::mouseDrag (const juce::MouseEvent& event)
{
    pointToValues ({ (float) event.x, (float) event.y });
    repaint();
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    endGesture();
    repaint();
}

void XYPad::paint (juce::Graphics& g)
{
    if (valueArea.isEmpty())
        return;

    const auto diameter = 2.0f * thumbRadius;
    // Y is flipped because component coordinates grow downwards: normalisedY = 1 is drawn at the
    // top of the area.
    const juce::Point<float> centre { valueArea.getX() + normalisedX * valueArea.getWidth(),
                                      valueArea.getY() + (1.0f - normalisedY) * valueArea.getHeight() };
    const auto box = juce::Rectangle<float> (diameter, diameter).withCentre (centre).reduced (1.25f);

    g.setColour (thumbColour.withAlpha (isMouseButtonDown() ? (juce::uint8) 0xFF : (juce::uint8) 0xBF));
    g.drawEllipse (box, 1.25f);
}

void XYPad::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    scale = width / designSize;
    thumbRadius = 7.0f * scale;
    // The inset equals the thumb radius, so the thumb fits at both ends: at width 380 the area
    // runs from 7 to 373, and a thumb at 0 spans 0 to 14.
    valueArea = { 7.0f * scale, 7.0f * scale, juce::jmax (0.0f, width - 14.0f * scale),
                  juce::jmax (0.0f, height - 14.0f * scale) };
}

void XYPad::pointToValues (juce::Point<float> point)
{
    // Without a usable size there is nothing to divide by, and the values stay as they are.
    if (valueArea.getWidth() <= 0.0f || valueArea.getHeight() <= 0.0f)
        return;

    // At 380 by 380, x = 190 gives (190 - 7) / 366 = 0.5, and y = 7, the top edge, gives 1 - 0 =
    // 1.
    normalisedX = limitToUnit ((point.x - valueArea.getX()) / valueArea.getWidth());
    normalisedY = limitToUnit (1.0f - (point.y - valueArea.getY()) / valueArea.getHeight());
    setAndNotify (xValue, normalisedX);
    setAndNotify (yValue, normalisedY);
}

void XYPad::addGestureListener (GestureListener* listener)
{
    gestureListeners.addIfNotAlreadyThere (listener);
}

void XYPad::removeGestureListener (GestureListener* listener)
{
    gestureListeners.removeFirstMatchingValue (listener);
}

void XYPad::endGesture()
{
    if (! gestureActive)
        return;

    gestureActive = false;
    for (auto* listener : gestureListeners)
        listener->padGestureEnded();
}

XYPadAxisAttachment::XYPadAxisAttachment (juce::RangedAudioParameter& parameter, XYPad& padToUse,
                                          juce::Value& valueToBind, float& positionToBind,
                                          juce::UndoManager* undoManager)
    : pad (padToUse),
      axisValue (valueToBind),
      axisPosition (positionToBind),
      attachment (parameter, [this] (float parameterValue) { setFromParameter (parameterValue); }, undoManager),
      range (parameter.getNormalisableRange())
{
    // The callback reads range, which is initialised after attachment, so the first update has to
    // wait for the constructor body.
    attachment.sendInitialUpdate();
    axisValue.addListener (this);
    pad.addGestureListener (this);
}

XYPadAxisAttachment::~XYPadAxisAttachment()
{
    pad.removeGestureListener (this);
    // Once unregistered, this object no longer hears the release, so a gesture still open is ended
    // here.
    padGestureEnded();
    axisValue.removeListener (this);
}

void XYPadAxisAttachment::valueChanged (juce::Value&)
{
    if (ignoreCallbacks)
        return;

    const auto parameterValue = range.convertFrom0to1 ((float) (double) axisValue.getValue());

    // During a press padGestureStarted has already begun the gesture. A value set at another time
    // forms a complete gesture of its own.
    if (inGesture)
        attachment.setValueAsPartOfGesture (parameterValue);
    else
        attachment.setValueAsCompleteGesture (parameterValue);
}

void XYPadAxisAttachment::setFromParameter (float parameterValue)
{
    const auto position = limitToUnit (range.convertTo0to1 (parameterValue));
    // paint reads this float and not the Value, so both have to be set.
    axisPosition = position;

    // The change notification is consumed here, while it is ignored: delivered later, it would
    // write this value back over whatever the host has set since.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    axisValue = (double) position;
    axisValue.getValueSource().sendChangeMessage (true);
}

void XYPadAxisAttachment::padGestureStarted()
{
    if (inGesture)
        return;

    inGesture = true;
    attachment.beginGesture();
}

void XYPadAxisAttachment::padGestureEnded()
{
    if (! inGesture)
        return;

    inGesture = false;
    attachment.endGesture();
}

ParameterAttachmentX::ParameterAttachmentX (juce::RangedAudioParameter& parameter, XYPad& padToUse,
                                            juce::UndoManager* undoManager)
    : XYPadAxisAttachment (parameter, padToUse, padToUse.xValue, padToUse.normalisedX, undoManager)
{
}

ParameterAttachmentX::~ParameterAttachmentX() = default;

ParameterAttachmentY::ParameterAttachmentY (juce::RangedAudioParameter& parameter, XYPad& padToUse,
                                            juce::UndoManager* undoManager)
    : XYPadAxisAttachment (parameter, padToUse, padToUse.yValue, padToUse.normalisedY, undoManager)
{
}

ParameterAttachmentY::~ParameterAttachmentY() = default;
