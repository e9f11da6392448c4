/*
 * Implements an icon selector and its two-way link to a parameter. A click on a segment goes
 * through its onClick to selectItem(), which updates the toggle states and then indexValue; the
 * attachment listens to that value and sets the parameter. In the other direction
 * parameterChanged() turns the parameter's value into an index and calls selectItem().
 * indexFromParameter breaks the loop between the two. Items have to be added before the attachment
 * is made, because an empty menu ignores the initial update.
 */
#include "BentoMenu.h"

namespace
{
    const juce::Colour menuBackground { 0xFF0F1013 };
}

BentoMenuItem::BentoMenuItem (int indexInMenu, RoundedCornerFlags corners, const juce::Path& iconPath)
    : juce::Button ({}), index (indexInMenu), cornerFlags (corners), icon (iconPath)
{
}

BentoMenuItem::~BentoMenuItem() = default;

void BentoMenuItem::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto accent = getLookAndFeel().findColour (juce::ToggleButton::tickColourId);
    const auto selected = getToggleState();

    // The cast picks the overload that takes alpha as 0 to 255: 0x26 is about 15 % and 0x1A about
    // 10 %.
    g.setColour (selected ? accent : accent.withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0x26 : 0x1A)));
    juce::Path background;
    background.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f, 3.0f,
                                    (cornerFlags & topLeftCorner) != 0, (cornerFlags & topRightCorner) != 0,
                                    (cornerFlags & bottomLeftCorner) != 0, (cornerFlags & bottomRightCorner) != 0);
    g.fillPath (background);

    if (icon.isEmpty())
        return;

    // Works on a copy, since the transform changes the path and the next paint has to start from
    // the original.
    auto shape = icon;
    shape.applyTransform (shape.getTransformToScaleToFit ({ 0.25f * w, 0.125f * h, 0.5f * w, 0.75f * h }, true,
                                                          juce::Justification::centred));
    // A selected segment is filled with the accent, so its icon switches to the menu's background
    // colour to stay visible.
    g.setColour (selected ? menuBackground : accent);
    g.fillPath (shape);
}

BentoMenu::BentoMenu() = default;

BentoMenu::~BentoMenu() = default;

void BentoMenu::addItem (BentoMenuItem::RoundedCornerFlags corners, juce::Path icon, juce::StringRef tooltip)
{
    // The count before the increment is the new item's index, so indices run from 0 without gaps.
    // The array owns the item.
    auto* item = items.add (new BentoMenuItem (numItems, corners, icon));
    // The raw pointer stays valid because the item itself holds this callback.
    item->onClick = [item]
    {
        if (auto* menu = dynamic_cast<BentoMenu*> (item->getParentComponent()))
        {
            menu->selectItem (item->index);
            if (menu->onChange)
                menu->onChange();
        }
    };
    item->setTooltip (tooltip);
    item->repaint();
    addAndMakeVisible (item);
    ++numItems;
}

void BentoMenu::selectItem (int index)
{
    if (numItems == 0)
        return;

    // With three segments, an index of 5 selects segment 2 and -1 selects segment 0.
    index = juce::jlimit (0, numItems - 1, index);
    for (auto* item : items)
        item->setToggleState (item->index == index, juce::dontSendNotification);

    selectedIndex = index;
    indexValue.setValue (index);
}

void BentoMenu::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0x0DFFFFFF));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);
    g.setColour (menuBackground);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);
}

void BentoMenu::resized()
{
    if (numItems == 0)
        return;

    // More rows than segments would leave no column at all.
    const auto rows = juce::jmax (1, numRows);
    // Six items in two rows give three columns.
    const auto cols = juce::jmax (1, numItems / rows);
    const auto innerW = juce::jmax (0, getWidth() - 6);
    const auto innerH = juce::jmax (0, getHeight() - 6);

    for (auto* item : items)
    {
        const auto i = item->index;
        // Multiplying before dividing spreads the rounding over the cells. With four items in one
        // row and a width of 126, innerW is 120: item 1 starts at 34 and is 28 wide, which leaves
        // a gap of 2 after item 0.
        item->setBounds ((i % cols) * innerW / cols + 4, (i / cols) * innerH / rows + 4,
                         juce::jmax (0, innerW / cols - 2), juce::jmax (0, innerH / rows - 2));
    }
}

BentoMenuAttachment::BentoMenuAttachment (juce::RangedAudioParameter& parameterToUse, BentoMenu& menuToUse,
                                          juce::UndoManager* undoManager)
    : menu (menuToUse),
      parameter (parameterToUse),
      attachment (parameterToUse, [this] (float newValue) { parameterChanged (newValue); }, undoManager)
{
    attachment.sendInitialUpdate();
    menu.indexValue.addListener (this);
}

BentoMenuAttachment::~BentoMenuAttachment()
{
    // The menu is held by reference, so it has to outlive the attachment.
    menu.indexValue.removeListener (this);
}

void BentoMenuAttachment::parameterChanged (float newValue)
{
    if (menu.numItems == 0)
        return;

    // Goes through the 0 to 1 range: with four segments, choice 2 becomes 0.667, times 3 gives 2.
    // Rounding absorbs the float error.
    const auto index = juce::jlimit (0, menu.numItems - 1,
                                     juce::roundToInt ((float) (menu.numItems - 1) * parameter.convertTo0to1 (newValue)));
    // Stored before selectItem() changes indexValue, and also when the menu already shows this
    // index, so that valueChanged() compares with the latest report.
    indexFromParameter = index;

    if (index != menu.selectedIndex)
        menu.selectItem (index);
}

void BentoMenuAttachment::valueChanged (juce::Value& value)
{
    const auto index = (int) value.getValue();
    if (index == indexFromParameter)
        return;

    // Takes the plain index, not a 0 to 1 value, and wraps it in a begin and end so the host sees
    // one finished change.
    attachment.setValueAsCompleteGesture ((float) index);
}
