#pragma once

#include "PureTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The overlay in which the user names a preset and picks or types its category. It works out the
// target file inside the user preset folder and asks before an existing preset is overwritten; the
// editor's onSave handler writes the file.
class SavePresetWindow : public juce::Component
{
public:
    explicit SavePresetWindow (juce::StringRef productName);
    ~SavePresetWindow() override;

    void savePreset();

    // Called by the writer when the file could not be written: the window stays open and says so.
    void showSaveFailure();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onSave;

    const float designWidth = 500.0f;
    const juce::Colour backgroundColour { 0xFF0F1013 };
    juce::File presetFolder;
    juce::File presetFile;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "SAVE" };
    PureTextButton closeButton;
    juce::ComboBox categoryBox;
    juce::StringArray categories;
    juce::Label warningLabel { "Warning" };
    juce::Label titleLabel { "Save Preset", "SAVE PRESET" };
    juce::Label categoryLabel { "Category Label", "CATEGORY" };
    juce::Label nameLabel { "Name Label", "PRESET NAME" };

    static const juce::String overwriteWarning;
    static const juce::String unusableNameWarning;
    static const juce::String folderInTheWayWarning;
    static const juce::String saveFailedWarning;

private:
    void showWarning (const juce::String& text);
    void hideWarning();
    void close();
    void categoryChanged();
    juce::File targetFor (const juce::String& name, const juce::String& category) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};
