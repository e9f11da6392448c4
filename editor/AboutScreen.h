#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The about overlay: covers the editor below its header with the product logo, the version and
// plug-in format, the credits and the maker's logo. A click anywhere on it hides it.
class AboutScreen : public juce::Component
{
public:
    AboutScreen();
    ~AboutScreen() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The suffix of the version text for a plug-in client's format.
    static juce::String formatTagFor (juce::AudioProcessor::WrapperType wrapperType);

    std::unique_ptr<juce::Drawable> productLogo;
    std::unique_ptr<juce::Drawable> makerLogo;
    juce::Rectangle<float> productLogoSize;
    juce::Label versionLabel;
    juce::Label creditsLabel;
    float scale = 1.0f;
    juce::Colour backgroundColour { 0xFF0F1013 };
    juce::String formatTag;
};
