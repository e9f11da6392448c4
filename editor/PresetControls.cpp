/*
 * Keeps a factory and a user list of presets and lets the user load from them by arrow buttons or
 * a popup menu. Each side's files form one flat list in which the categories occupy consecutive
 * runs, so a single index serves arrows, menu items and tick mark alike. The factory side is
 * scanned once, at construction; the user side is rescanned when the menu is built or a user
 * preset is reported as loaded. Loading goes through the processor, after which showLoadedPreset()
 * brings the name and index back in line with loadedPreset.
 */
#include "PresetControls.h"

#include "FolderOpener.h"
#include "processor/PluginProcessorBase.h"
#include "processor/PresetFile.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
    // Never shown in the menu: addSideToMenu() recognises this category by its position, 0, and
    // lists its presets without a sub-menu.
    const juce::String topCategory { "top" };

    // The four parallel lists of one side of the strip.
    struct PresetLists
    {
        // files and names run in step, one entry per preset; categories and counts run in step,
        // one per category. The counts add up to the number of files. Being references, they let a
        // copy of this struct still fill the strip's own lists.
        juce::Array<juce::File>& files;
        juce::StringArray& categories;
        juce::StringArray& names;
        juce::Array<int>& counts;
    };

    // JUCE's wildcards are case-sensitive on Linux, so the extension is matched by hand. Hidden
    // files are left out: they are no presets of the user's (macOS leaves "._" copies beside
    // every file on shared drives).
    juce::Array<juce::File> presetFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> presets;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*",
                                                       juce::File::FollowSymlinks::yes))
            if (file.getFileName().endsWithIgnoreCase (PresetFile::extension))
                presets.add (file);

        // Plain character order, so every capital sorts before every small letter.
        std::sort (presets.begin(), presets.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
        return presets;
    }

    // Appends one run to the flat list. After a first category of 2 presets and a second of 3,
    // counts is { 2, 3 } and the second owns files 2 to 4.
    void appendCategory (PresetLists& lists, const juce::String& category, const juce::Array<juce::File>& presets)
    {
        lists.categories.add (category);
        lists.counts.add (presets.size());

        for (const auto& preset : presets)
        {
            const auto fileName = preset.getFileName();
            lists.files.add (preset);
            // presetFilesIn() passes only names ending in the extension, so the search finds a
            // position.
            lists.names.add (fileName.substring (0, fileName.indexOfIgnoreCase (PresetFile::extension)));
        }
    }

    // The presets lying directly in the folder form the category "top" (also when there are none);
    // every sub-folder holding presets is a category of its own, in the order the platform lists
    // them. Deeper folders are not visited.
    void scanPresetFolder (const juce::File& folder, PresetLists lists)
    {
        // A missing or empty folder adds no category at all, not even "top".
        if (! folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            return;

        // Has to come first, since the menu takes category 0 for the loose presets.
        appendCategory (lists, topCategory, presetFilesIn (folder));

        for (const auto& subFolder : folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false,
                                                            "*", juce::File::FollowSymlinks::yes))
            if (const auto presets = presetFilesIn (subFolder); ! presets.isEmpty())
                appendCategory (lists, subFolder.getFileName(), presets);
    }

    juce::Path iconOutline (const char* svg, int svgSize)
    {
        if (const auto drawable = juce::Drawable::createFromImageData (svg, (size_t) svgSize))
            return drawable->getOutlineAsPath();

        // An empty outline makes PathButton draw nothing.
        return {};
    }
}

PresetControls::PresetControls (TessaEffectProcessor& processorToUse, juce::StringRef)
    : processor (processorToUse)
{
    factoryFolder = PlatformFolders::factoryPresetFolder();
    scanPresetFolder (factoryFolder, { factoryFiles, factoryCategories, factoryNames, factoryCounts });

    userFolder = PlatformFolders::userPresetFolder();
    if (! userFolder.isDirectory())
        userFolder.createDirectory();
    populateUserPresets();

    // Comes after the factory scan because the preset's index is looked up in that list.
    setLoadedPreset (processor.getLastPreset(), processor.factoryContent.load());

    presetNameLabel.setJustificationType (juce::Justification::centred);
    // The label lies over presetButton with the same bounds, so clicks must pass through it to
    // open the menu.
    presetNameLabel.setInterceptsMouseClicks (false, false);

    previousButton.setPath (iconOutline (BinaryData::PresetPrevious_svg, BinaryData::PresetPrevious_svgSize));
    nextButton.setPath (iconOutline (BinaryData::PresetNext_svg, BinaryData::PresetNext_svgSize));
    for (auto* arrow : { &previousButton, &nextButton })
    {
        arrow->margins = { 4.0f, 4.0f, 4.0f, 4.0f };
        arrow->repaint();
    }

    addAndMakeVisible (presetButton);
    addAndMakeVisible (presetNameLabel);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    nextButton.onClick = [this] { stepPreset (1); };
    previousButton.onClick = [this] { stepPreset (-1); };
    presetButton.onClick = [this] { showPresetMenu(); };

    nextButton.setTooltip ("NEXT PRESET :  click to cycle to the next preset.");
    previousButton.setTooltip ("PREVIOUS PRESET :  click to cycle to the previous preset.");
    const juce::String menuTip { "PRESET MENU :  click to open the present menu to save and load presets." };
    presetButton.setTooltip (menuTip);
    presetNameLabel.setTooltip (menuTip);
}

PresetControls::~PresetControls() = default;

// Only updates the display; nothing is loaded here. The editor calls it when the processor reports
// another preset and after a save.
void PresetControls::setLoadedPreset (juce::File preset, bool isFactory)
{
    // Both fields are set before the rescan, which reads them to find the index again. The rescan
    // is what makes a newly saved file known to the list.
    loadedPreset = preset;
    loadedIsFactory = isFactory;

    if (! isFactory)
        populateUserPresets();

    showLoadedPreset();
}

void PresetControls::populateUserPresets()
{
    // scanPresetFolder() only appends, so without clearing every rescan would double the entries.
    userFiles.clear();
    userCategories.clear();
    userNames.clear();
    userCounts.clear();
    scanPresetFolder (userFolder, { userFiles, userCategories, userNames, userCounts });

    // Files may have come or gone on disk: a remembered position would name another preset.
    if (! loadedIsFactory)
        loadedIndex = userFiles.indexOf (loadedPreset);
}

void PresetControls::loadPresetByIndex (int index, bool isFactory)
{
    loadedIsFactory = isFactory;

    const auto& files = isFactory ? factoryFiles : userFiles;
    // JUCE's array returns a default File for an index out of range. That one does not exist on
    // disk, so a bad index, like a file deleted since the scan, loads nothing and leaves
    // loadedPreset as it was.
    const auto candidate = files[index];

    if (candidate.existsAsFile())
    {
        processor.loadPreset (candidate);
        loadedPreset = candidate;
    }

    showLoadedPreset();
}

void PresetControls::showLoadedPreset()
{
    loadedName = loadedPreset.getFileNameWithoutExtension();
    presetNameLabel.setText (loadedName, juce::dontSendNotification);
    // -1 when the preset is not in the list, for instance because it lies outside the scanned
    // folders. stepPreset() copes with that value.
    loadedIndex = (loadedIsFactory ? factoryFiles : userFiles).indexOf (loadedPreset);
}

void PresetControls::stepPreset (int direction)
{
    const auto count = (loadedIsFactory ? factoryFiles : userFiles).size();
    // Also keeps the remainder below from dividing by zero.
    if (count == 0)
        return;

    // Wraps at both ends and ignores category borders. With 5 presets, forward from 4 gives 5 % 5
    // = 0 and back from 0 gives 5 - 1 = 4. From -1, forward gives 0 and back gives 4.
    if (direction > 0)
        loadPresetByIndex ((loadedIndex + 1) % count, loadedIsFactory);
    else
        loadPresetByIndex ((loadedIndex > 0 ? loadedIndex : count) - 1, loadedIsFactory);
}

// Adds the presets from index up to, but not including, end. index is advanced in the caller, so
// the next call carries on where this one stopped. Returns whether the loaded preset was among
// them.
bool PresetControls::addPresetsToMenu (juce::PopupMenu& menu, int& index, int& end, bool isFactory)
{
    const auto& names = isFactory ? factoryNames : userNames;
    const juce::Component::SafePointer<PresetControls> strip { this };
    bool tickedOne = false;

    while (index < end)
    {
        // The side has to match too, as both lists use the same index values.
        const auto ticked = loadedIsFactory == isFactory && loadedIndex == index;
        tickedOne = tickedOne || ticked;

        // Runs after the menu has closed, when the editor may be gone.
        menu.addItem (names[index], true, ticked, [strip, entry = index, isFactory]
                      {
                          // entry is a copy taken for this item, because index moves on. It is a
                          // position, looked up in the list only when the item is chosen.
                          if (strip != nullptr)
                              strip->loadPresetByIndex (entry, isFactory);
                      });
        ++index;
    }

    return tickedOne;
}

void PresetControls::addSideToMenu (juce::PopupMenu& menu, bool isFactory)
{
    const auto& categories = isFactory ? factoryCategories : userCategories;
    const auto& counts = isFactory ? factoryCounts : userCounts;

    int index = 0;
    // With counts { 2, 3, 1 }, items 0 and 1 go straight into the menu; end then grows to 5 and 6,
    // giving sub-menus of items 2 to 4 and item 5.
    int end = counts[0];
    addPresetsToMenu (menu, index, end, isFactory);

    for (int category = 1; category < categories.size(); ++category)
    {
        juce::PopupMenu subMenu;
        end += counts[category];
        const auto ticked = addPresetsToMenu (subMenu, index, end, isFactory);
        // Ticking the sub-menu shows where the loaded preset is before it is opened.
        menu.addSubMenu (categories[category], subMenu, true, juce::Image(), ticked);
    }
}

void PresetControls::showPresetMenu()
{
    // Returns at once; the chosen item's own callback does the work later.
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                      juce::ModalCallbackFunction::forComponent (presetMenuClosed, &presetButton));
}

juce::PopupMenu PresetControls::createPresetMenu()
{
    // Picks up files added or removed on disk since the last scan, before indices are put into the
    // items.
    populateUserPresets();

    const juce::Component::SafePointer<PresetControls> strip { this };
    juce::PopupMenu menu;

    menu.addSectionHeader ("Presets");
    menu.addItem ("Save", true, false, [strip, save = onSaveRequested]
                  {
                      // The handler reaches into the editor, which owns this strip.
                      if (strip != nullptr && save)
                          save();
                  });
    menu.addItem ("Reload", true, false, [strip]
                  {
                      // Reads loadedPreset at the time of the click. The file stays the same, so
                      // name and index need no update.
                      if (strip != nullptr)
                          strip->processor.loadPreset (strip->loadedPreset);
                  });
    menu.addSeparator();

    menu.addSectionHeader ("Factory");
    // An item without an action, so choosing it does nothing.
    if (factoryFiles.isEmpty())
        menu.addItem ("Presets Not Found", true, false, nullptr);
    else
        addSideToMenu (menu, true);

    menu.addSeparator();
    menu.addSectionHeader ("User");
    if (! userFiles.isEmpty())
        addSideToMenu (menu, false);

    menu.addItem ("Show in folder", true, false, [strip]
                  {
                      if (strip != nullptr)
                          openFolderInFileManager (strip->userFolder);
                  });

    return menu;
}

// Ignores the result, since the items carry their own actions.
void PresetControls::presetMenuClosed (int, PureTextButton*)
{
    juce::PopupMenu::dismissAllActiveMenus();
}

void PresetControls::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // 1 at a height of 40 pixels; the width has no influence.
    scale = (float) h / 40.0f;
    const auto arrowBox = juce::roundToInt (40.0f * scale);
    const auto margin = (int) (9.0f * scale);
    const auto left = juce::jmin (w, arrowBox);
    // In a narrow strip the left arrow takes its space first: at 60 x 40, left is 40 and right
    // gets the remaining 20.
    const auto right = juce::jmin (w - left, arrowBox);
    const auto gap = juce::roundToInt (2.0f * scale);

    previousButton.setBounds (margin, margin, juce::jmax (0, left - 2 * margin), juce::jmax (0, h - 2 * margin));
    nextButton.setBounds (w - right + margin, margin, juce::jmax (0, right - 2 * margin), juce::jmax (0, h - 2 * margin));

    // At 250 x 40 the name runs from 40 + 2 = 42 over 250 - 80 - 4 = 166 pixels, and the arrows
    // are 40 - 18 = 22 wide.
    const juce::Rectangle<int> nameArea { left + gap, 0, juce::jmax (0, w - left - right - 2 * gap), h };
    presetButton.setBounds (nameArea);
    presetNameLabel.setBounds (nameArea);
    presetNameLabel.setFont (juce::Font ((float) juce::roundToInt (18.0f * scale), juce::Font::plain));
}

void PresetControls::paint (juce::Graphics&)
{
}
