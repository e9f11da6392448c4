#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The plain two-parameter pad, shown while modulation is off: X from 0 at the left to 1 at the
// right, Y from 0 at the bottom to 1 at the top.
class XYPad : public juce::Component
{
public:
    // Told when a press on the pad begins and ends, so that a whole drag reaches the host as one
    // gesture per parameter.
    class GestureListener
    {
    public:
        virtual ~GestureListener() = default;
        virtual void padGestureStarted() = 0;
        virtual void padGestureEnded() = 0;
    };

    XYPad();
    ~XYPad() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Sets both values from a point in the pad's own coordinates; points off the value area stick
    // to its edges.
    void pointToValues (juce::Point<float> point);

    void addGestureListener (GestureListener* listener);
    void removeGestureListener (GestureListener* listener);

    juce::Value xValue { juce::var (0.5) };
    juce::Value yValue { juce::var (0.5) };
    juce::Colour thumbColour { juce::Colours::lightgoldenrodyellow };
    float thumbRadius = 7.0f;
    float normalisedX = 0.5f;
    float normalisedY = 0.5f;
    float scale = 1.0f;
    float designSize = 380.0f;
    juce::Rectangle<float> valueArea;

private:
    void endGesture();

    // The two attachments; none is added or removed while they are told.
    juce::Array<GestureListener*> gestureListeners;
    bool gestureActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};

// Binds one axis of the pad to a parameter. A parameter change is shown on the pad and never
// written back; a change made on the pad is written inside the pad's gesture.
class XYPadAxisAttachment : public juce::Value::Listener, private XYPad::GestureListener
{
public:
    ~XYPadAxisAttachment() override;

    void valueChanged (juce::Value& value) override;

protected:
    XYPadAxisAttachment (juce::RangedAudioParameter& parameter, XYPad& padToUse, juce::Value& valueToBind,
                         float& positionToBind, juce::UndoManager* undoManager);

private:
    void setFromParameter (float parameterValue);
    void padGestureStarted() override;
    void padGestureEnded() override;

    XYPad& pad;
    juce::Value& axisValue;
    float& axisPosition;
    bool ignoreCallbacks = false;
    bool inGesture = false;
    juce::ParameterAttachment attachment;
    juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE (XYPadAxisAttachment)
};

// The pad's X axis ("drive").
class ParameterAttachmentX : public XYPadAxisAttachment
{
public:
    ParameterAttachmentX (juce::RangedAudioParameter& parameter, XYPad& padToUse, juce::UndoManager* undoManager);
    ~ParameterAttachmentX() override;
};

// The pad's Y axis ("freq").
class ParameterAttachmentY : public XYPadAxisAttachment
{
public:
    ParameterAttachmentY (juce::RangedAudioParameter& parameter, XYPad& padToUse, juce::UndoManager* undoManager);
    ~ParameterAttachmentY() override;
};
