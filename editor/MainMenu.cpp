/*
 * Builds and shows the plug-in's main menu and carries out its choices. A click on the button runs
 * showMenu(), which has createMenu() read the processor's present state and opens the result
 * asynchronously. Each item comes from makeItem(), whose action later changes the processor, calls
 * one of the editor's callbacks or opens the documentation folder.
 */
#include "MainMenu.h"

#include "FolderOpener.h"
#include "processor/PlatformFolders.h"
#include "processor/PluginProcessorBase.h"
#include "processor/SettingCodes.h"

#include <BinaryData.h>

namespace
{
    juce::String oversamplingText (int code)
    {
        return "x" + juce::String (OversamplingCode::factorOf (code));
    }
}

MenuButton::MenuButton() : juce::Button ("Menu")
{
}

MenuButton::~MenuButton() = default;

void MenuButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setColour (juce::Colour (highlighted ? 0x8094A1ADu : 0x4C94A1ADu));

    // Fitted as a copy, so that repeated painting does not transform the stored outline again and
    // again.
    auto icon = iconPath;
    const auto area = getLocalBounds().toFloat();
    if (! icon.getBounds().isEmpty() && ! area.isEmpty())
        icon.applyTransform (icon.getTransformToScaleToFit (area, true, juce::Justification::centred));

    g.fillPath (icon);
}

MainMenu::MainMenu (TessaEffectProcessor& processorToUse) : processor (processorToUse)
{
    // If the image cannot be parsed, the path stays empty and the button draws nothing but still
    // works.
    if (const auto icon = juce::Drawable::createFromImageData (BinaryData::MenuButton_svg, BinaryData::MenuButton_svgSize))
        menuButton.iconPath = icon->getOutlineAsPath();

    menuButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuButton);
    menuButton.setTooltip ("MAIN MENU :  Click to open the main menu.");
}

MainMenu::~MainMenu() = default;

void MainMenu::paint (juce::Graphics&)
{
}

void MainMenu::resized()
{
    menuButton.setBounds (getLocalBounds());
}

void MainMenu::mainMenuClosed (int, MenuButton* button)
{
    if (button == nullptr)
        return;

    juce::PopupMenu::dismissAllActiveMenus();
}

void MainMenu::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                juce::ModalCallbackFunction::forComponent (mainMenuClosed, &menuButton));
}

juce::PopupMenu MainMenu::createMenu()
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Over-Sampling", createOversamplingMenu());
    menu.addItem (makeItem ("Sync Mod to Song Position", processor.modPositionSync.load(),
                            [] (MainMenu& self) { self.toggleSongPositionSync(); }));

    const auto tipsHidden = processor.settingsFile.getBoolValue ("tipsHidden", false);
    // The text names what a click will do, not the present state: hidden tips offer "Show
    // Tooltips".
    menu.addItem (makeItem (tipsHidden ? "Show Tooltips" : "Hide Tooltips", false,
                            [] (MainMenu& self) { call (self.onToggleTooltips); }));
    menu.addItem (makeItem ("Reset Size", false, [] (MainMenu& self) { call (self.onResetSize); }));
    menu.addItem (makeItem ("Show Documentation", false, [] (MainMenu&) { showDocumentation(); }));
    menu.addItem (makeItem ("About", false, [] (MainMenu& self) { call (self.onShowAbout); }));
    return menu;
}

juce::PopupMenu MainMenu::createOversamplingMenu()
{
    // Read once, so all ticks in this menu are judged against the same code.
    const auto current = processor.getOversamplingCode();
    const auto choice = [this, current] (const juce::String& text, int code)
    {
        // The action captures only the code and receives the menu as an argument, so it holds no
        // raw pointer that could outlive the editor.
        return makeItem (text, code == current, [code] (MainMenu& self) { self.chooseOversampling (code); });
    };

    juce::PopupMenu menu;
    menu.addItem (choice ("None", OversamplingCode::encode (0, false)));

    for (const auto linearPhase : { false, true })
    {
        menu.addSeparator();
        menu.addSectionHeader (linearPhase ? "Linear Phase" : "Low Latency");

        // Starts at 1 because index 0, no oversampling, is already offered once as "None" for both
        // groups.
        for (int index = 1; index <= OversamplingCode::maxIndex; ++index)
        {
            const auto code = OversamplingCode::encode (index, linearPhase);
            menu.addItem (choice (oversamplingText (code), code));
        }
    }

    return menu;
}

juce::PopupMenu::Item MainMenu::makeItem (const juce::String& text, bool ticked, Action action)
{
    juce::PopupMenu::Item item (text);
    item.setTicked (ticked);
    item.setAction ([menu = juce::Component::SafePointer<MainMenu> (this), action = std::move (action)]
                    {
                        if (menu != nullptr)
                            action (*menu);
                    });
    return item;
}

void MainMenu::chooseOversampling (int code)
{
    // Compares both stored values, not the codes: index 0 with the linear-phase flag set has the
    // code of "None", and choosing "None" still clears the flag.
    if (OversamplingCode::indexOf (code) == processor.oversamplingIndex
        && OversamplingCode::isLinearPhase (code) == processor.oversamplingLinearPhase)
        return;

    processor.setOversamplingCode (code);
}

void MainMenu::toggleSongPositionSync()
{
    // The audio thread reads the flag and a state load may write it: flip it in one step.
    auto sync = processor.modPositionSync.load();
    // A failed exchange loads the present value into sync, so the next round flips that one. If
    // false was read but another thread has since stored true, the retry writes false.
    while (! processor.modPositionSync.compare_exchange_weak (sync, ! sync))
    {
    }
}

void MainMenu::call (const std::function<void()>& callback)
{
    // Calling an empty std::function throws, so an item whose callback was not set does nothing.
    if (callback != nullptr)
        callback();
}

void MainMenu::showDocumentation()
{
    // Without a documentation folder the click has no effect, and a failure to open it is not
    // reported.
    if (const auto folder = PlatformFolders::documentationFolder(); folder.isDirectory())
        openFolderInFileManager (folder);
}
