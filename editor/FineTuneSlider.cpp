#include "FineTuneSlider.h"

FineTuneSlider::FineTuneSlider() = default;

FineTuneSlider::~FineTuneSlider() = default;

void FineTuneSlider::mouseEnter (const juce::MouseEvent& e)
{
    updateValueLabel();
    juce::Slider::mouseEnter (e);
}

void FineTuneSlider::mouseExit (const juce::MouseEvent& e)
{
    updateValueLabel();
    juce::Slider::mouseExit (e);
}

void FineTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto shift = e.mods.isShiftDown();
    if (shift != fineMode)
    {
        fineMode = shift;
        setMouseDragSensitivity (fineMode ? fineDragExtent : normalDragExtent);
    }

    dragOffset = {};
    valueAtPress = getValue();
    lastDragPosition = e.position;
    juce::Slider::mouseDown (e);
    updateValueLabel();
}

void FineTuneSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown() != fineMode)
        reanchorDrag (e);

    juce::Slider::mouseDrag (dragOffset.isOrigin() ? e : e.withNewPosition (e.position + dragOffset));
    lastDragPosition = e.position;
    updateValueLabel();
}

void FineTuneSlider::reanchorDrag (const juce::MouseEvent& e)
{
    fineMode = e.mods.isShiftDown();
    setMouseDragSensitivity (fineMode ? fineDragExtent : normalDragExtent);

    // Only JUCE's absolute drag measures from the press; the velocity drag (its swap modifiers
    // held) follows each step and needs no new anchor.
    const auto swapped = getVelocityModeIsSwappable() && e.mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    if (getVelocityBasedMode() != swapped)
        return;

    // The offset makes the drag distance from the press to the last position, at the new extent,
    // equal the distance that the current value lies from the value at the press; the movement
    // since the last event then counts at the new speed.
    const auto travelled = (float) ((valueToProportionOfLength (getValue()) - valueToProportionOfLength (valueAtPress))
                                    * (double) getMouseDragSensitivity());
    const auto start = e.mouseDownPosition;
    const auto last = lastDragPosition;
    const auto style = getSliderStyle();

    if (style == RotaryHorizontalVerticalDrag)
        dragOffset = { travelled - ((last.x - start.x) + (start.y - last.y)), 0.0f };
    else if (style == RotaryHorizontalDrag || isHorizontal())
        dragOffset = { travelled - (last.x - start.x), 0.0f };
    else
        dragOffset = { 0.0f, -(travelled - (start.y - last.y)) };
}

void FineTuneSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    updateValueLabel();
}

// The wheel moves the value under a hovering mouse, where the caption shows it.
void FineTuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
    updateValueLabel();
}

void FineTuneSlider::attachLabel (juce::Component* caption)
{
    if (caption == nullptr)
    {
        attachedLabel = nullptr;
        attachedButton = nullptr;
        return;
    }

    attachedButton = dynamic_cast<juce::Button*> (caption);
    attachedLabel = dynamic_cast<juce::Label*> (caption);

    if (attachedLabel != nullptr)
        labelText = attachedLabel->getText();
    else if (attachedButton != nullptr)
        labelText = attachedButton->getButtonText();
}

void FineTuneSlider::updateValueLabel()
{
    valueText = juce::String (getValue(), 1) + getTextValueSuffix();
    const auto& shown = isMouseOverOrDragging() ? valueText : labelText;

    if (attachedLabel != nullptr)
        attachedLabel->setText (shown, juce::dontSendNotification);
    else if (attachedButton != nullptr && attachedButton->getButtonText() != shown)
        attachedButton->setButtonText (shown);
}
