#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One segment of a BentoMenu: an icon on a faint accent background, solid accent when selected.
class BentoMenuItem : public juce::Button
{
public:
    // Which corners of the background are rounded; the values combine.
    enum RoundedCornerFlags
    {
        noCorners = 0,
        topLeftCorner = 1,
        topRightCorner = 2,
        bottomLeftCorner = 4,
        bottomRightCorner = 8,
        leftCorners = topLeftCorner | bottomLeftCorner,
        rightCorners = topRightCorner | bottomRightCorner,
        allCorners = leftCorners | rightCorners
    };

    BentoMenuItem (int indexInMenu, RoundedCornerFlags corners, const juce::Path& iconPath);
    ~BentoMenuItem() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int index;
    RoundedCornerFlags cornerFlags;
    juce::Path icon;
};

// A row (or grid) of icon segments that works as a radio group.
class BentoMenu : public juce::Component
{
public:
    BentoMenu();
    ~BentoMenu() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void addItem (BentoMenuItem::RoundedCornerFlags corners, juce::Path icon, juce::StringRef tooltip);

    // Selects a segment (limited to the existing ones) and publishes the index in indexValue.
    void selectItem (int index);

    std::function<void()> onChange;
    juce::Value indexValue { juce::var (-1) };
    int numItems = 0;
    int selectedIndex = -1;
    int numRows = 1;
    juce::OwnedArray<BentoMenuItem> items;
};

// Keeps a BentoMenu and a choice parameter with one choice per segment in step.
class BentoMenuAttachment : public juce::Value::Listener
{
public:
    BentoMenuAttachment (juce::RangedAudioParameter& parameterToUse, BentoMenu& menuToUse, juce::UndoManager* undoManager);
    ~BentoMenuAttachment() override;

    void valueChanged (juce::Value& value) override;

    BentoMenu& menu;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

private:
    void parameterChanged (float newValue);

    // The index the parameter last reported. The menu's index reaches valueChanged later, by then
    // the parameter may have moved on: an index that came from the parameter is never written back.
    int indexFromParameter = -1;
};
