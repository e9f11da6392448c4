#pragma once

#include "PathButton.h"
#include "PureTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TessaEffectProcessor;

// The preset strip in the editor's header: the loaded preset's name, which opens the preset menu
// when clicked, between two arrows that step through the presets of the loaded preset's side.
// It lists the factory and the user preset folders (the top level and one level of category
// folders) and loads the chosen file through the processor.
class PresetControls : public juce::Component
{
public:
    PresetControls (TessaEffectProcessor& processorToUse, juce::StringRef productName);
    ~PresetControls() override;

    void setLoadedPreset (juce::File preset, bool isFactory);
    void populateUserPresets();
    void loadPresetByIndex (int index, bool isFactory);
    bool addPresetsToMenu (juce::PopupMenu& menu, int& index, int& end, bool isFactory);
    static void presetMenuClosed (int result, PureTextButton* button);

    // The preset menu as a click on the name shows it, built anew from the folders. Its items act
    // through functions that run after the menu has closed.
    juce::PopupMenu createPresetMenu();

    void resized() override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onSaveRequested;

    juce::Label presetNameLabel { "Preset Name", "[Preset Name]" };
    PureTextButton presetButton;
    PathButton previousButton;
    PathButton nextButton;
    float scale = 1.0f;
    int loadedIndex = -1;
    juce::File factoryFolder;
    juce::Array<juce::File> factoryFiles;
    juce::StringArray factoryCategories;
    juce::StringArray factoryNames;
    juce::Array<int> factoryCounts;
    juce::File userFolder;
    juce::Array<juce::File> userFiles;
    juce::StringArray userCategories;
    juce::StringArray userNames;
    juce::Array<int> userCounts;
    juce::File loadedPreset;
    juce::String loadedName;
    bool loadedIsFactory = true;
    TessaEffectProcessor& processor;

private:
    void showLoadedPreset();
    void stepPreset (int direction);
    void showPresetMenu();
    void addSideToMenu (juce::PopupMenu& menu, bool isFactory);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetControls)
};
