#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's main look and feel: the one typeface, the colour table of the standard widgets and
// the drawing of text buttons, the master toggle, text editors, popup menus, combo boxes, knobs and
// tooltips. One instance serves every open editor (see LnFHelper).
class TessaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TessaLookAndFeel();
    ~TessaLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Path getTickShape (float height) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The scale for drawing a component: that of the editor holding it (several editors of different
    // sizes share this look and feel), else the scale last written.
    float scaleFor (const juce::Component* component) const;

    // The property under which an editor publishes its scale to the components it holds.
    static const juce::Identifier scaleProperty;

    // The embedded typeface, answered for every font request.
    const juce::Typeface::Ptr typeface;

    float scale = 1.0f;

private:
    juce::TextLayout layoutTooltip (const juce::String& text, float tipScale) const;

    // Tooltip calls carry no component: the tip belongs to the component under the mouse.
    float tooltipScale() const;
};

// Owner of the one main look-and-feel that every open editor shares: it is JUCE's default look and
// feel while it exists.
class LnFHelper
{
public:
    LnFHelper();
    ~LnFHelper();

    TessaLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (LnFHelper)
};
