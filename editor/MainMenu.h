#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TessaEffectProcessor;

// The main menu's icon button: the icon's outline, scaled to fit and centred, in one colour.
class MenuButton : public juce::Button
{
public:
    MenuButton();
    ~MenuButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Path iconPath;
};

// The small button at the top right of the editor that opens the plug-in's main menu. The menu is
// built anew on every click, so its ticks and texts show the settings of that moment; each item
// carries its own action, which reads the processor when it runs.
class MainMenu : public juce::Component
{
public:
    explicit MainMenu (TessaEffectProcessor& processorToUse);
    ~MainMenu() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The closing callback of the shown menu; a null button means the menu outlived its editor.
    static void mainMenuClosed (int result, MenuButton* button);

    // The menu as a click shows it now.
    juce::PopupMenu createMenu();

    std::function<void()> onResetSize;
    std::function<void()> onShowAbout;
    std::function<void()> onToggleTooltips;
    MenuButton menuButton;
    TessaEffectProcessor& processor;

private:
    void showMenu();

    // JUCE runs an item's action on the message loop after the menu has closed, when the editor
    // may already be gone: every action holds the menu through a SafePointer and checks it first.
    using Action = std::function<void (MainMenu&)>;
    juce::PopupMenu::Item makeItem (const juce::String& text, bool ticked, Action action);

    juce::PopupMenu createOversamplingMenu();
    void chooseOversampling (int code);
    void toggleSongPositionSync();
    static void call (const std::function<void()>& callback);
    static void showDocumentation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};
