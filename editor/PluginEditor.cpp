#include "PluginEditor.h"

#include "effect/PluginProcessor.h"
#include "processor/ApproximateEquality.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    const juce::Colour accent { 0xFFEC6A58 };

    // The logo drawing's own proportions (98 x 26 units). Fitting from the button's current,
    // rounded size would let the ratio drift with every resize.
    constexpr double logoAspectRatio = 98.0 / 26.0;
}

TysProcessorEditor::TysProcessorEditor (TysAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      mainControls (processorToEdit),
      parameterControls (processorToEdit),
      commonControls (processorToEdit),
      mainMenu (processorToEdit),
      presetControls (processorToEdit, product::productName),
      savePresetWindow (product::productName),
      tooltipWindow (*this)
{
    background.setImage (juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);

    if (auto logoDrawable = juce::Drawable::createFromImageData (BinaryData::ProductLogo_svg, BinaryData::ProductLogo_svgSize))
    {
        logo.setImages (logoDrawable.get());
        logo.setSize (logoDrawable->getWidth(), logoDrawable->getHeight());
    }
    logo.onClick = [this] { toggleAboutScreen(); };
    logo.setTooltip ("Click to open the ABOUT screen.");
    addAndMakeVisible (logo);

    mainControls.xyPad.thumbColour = accent;
    mainControls.xyPad.repaint();
    mainControls.valueDisplay.dotColour = accent;
    mainControls.valueDisplay.repaint();
    mainControls.pathEditor.lassoColour = juce::Colours::cadetblue;
    mainControls.pathEditor.nodeColour = accent;
    mainControls.pathEditor.joinColour = accent.interpolatedWith (juce::Colours::white, 0.3f);
    mainControls.pathEditor.closingLineColour = juce::Colour (0x99EC6A58);
    mainControls.pathEditor.repaint();
    for (auto* combo : { &mainControls.playbackCombo, &mainControls.speedCombo, &mainControls.modeCombo })
    {
        combo->textColours[0] = juce::Colour (0x66EC6A58);
        combo->textColours[1] = juce::Colour (0x99EC6A58);
        combo->repaint();
    }
    mainControls.setCustomColour (MainControls::padColour, juce::Colour (0x1AF96753));
    mainControls.setCustomColour (MainControls::glowInnerColour, juce::Colour (0x1AF96753));
    mainControls.setCustomColour (MainControls::glowOuterColour, juce::Colour (0x00A8185D));
    mainControls.setCustomColour (MainControls::labelColour, accent);
    mainControls.setCustomColour (MainControls::crosshairColour, juce::Colour (0x33EC6A58));

    addAndMakeVisible (mainControls);
    addAndMakeVisible (parameterControls);
    addAndMakeVisible (commonControls);
    addAndMakeVisible (mainMenu);

    mainMenu.onResetSize = [this] { setBounds (getX(), getY(), designWidth, designHeight); };
    mainMenu.onShowAbout = [this] { toggleAboutScreen(); };
    mainMenu.onToggleTooltips = [this] { toggleTooltips(); };

    addAndMakeVisible (presetControls);

    masterToggle.setTooltip ("MASTER ON/OFF :  Toggles the whole effect on or off.");
    masterAttachment = std::make_unique<juce::ButtonParameterAttachment> (*audioProcessor.valueTreeState.getParameter ("mainOn"),
                                                                          masterToggle);
    addAndMakeVisible (masterToggle);

    addChildComponent (savePresetWindow);

    presetControls.onSaveRequested = [this] { openSavePresetWindow(); };
    savePresetWindow.onSave = [this] { writeSavedPreset(); };

    setResizable (true, true);

    // setResizeLimits lays the window out at the limits' size, which rewrites scale: keep the
    // restored one aside for the initial size.
    const auto initialScale = audioProcessor.interfaceSize;
    scale = initialScale;
    getConstrainer()->setFixedAspectRatio ((double) designWidthF / (double) designHeightF);
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize (juce::roundToInt (designWidthF * initialScale), juce::roundToInt (designHeightF * initialScale));

    addChildComponent (aboutScreen);

    tooltipWindow.tooltipsHidden = audioProcessor.settingsFile.getBoolValue ("tipsHidden", false);

    startTimer (20);

    commonControls.setLookAndFeel (&commonControlLookAndFeel);
}

TysProcessorEditor::~TysProcessorEditor()
{
    stopTimer();

    // Edits of the last tick would otherwise close with the window.
    handOverPlaybackSettings();
    handOverModulationPath();

    commonControls.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void TysProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void TysProcessorEditor::resized()
{
    const auto s = (float) getWidth() / designWidthF;
    scale = s;
    const auto scaled = [s] (float k) { return juce::roundToInt (k * s); };

    lnfHelper->lookAndFeel.scale = s;
    commonControlLookAndFeel.scale = s;
    // The shared look and feel draws this editor's components at this editor's scale.
    getProperties().set (TessaLookAndFeel::scaleProperty, s);

    const auto width = getWidth();
    background.setBounds (0, 0, width, getHeight());

    const auto header = juce::jmin (getHeight(), scaled (70.0f));
    auto rest = getHeight() - header;
    savePresetWindow.setBounds (0, header, width, rest);
    aboutScreen.setBounds (0, header, width, rest);

    const auto xyHeight = juce::jmin (rest, scaled (361.0f));
    rest -= xyHeight;
    mainControls.setBounds (0, header, width, xyHeight);

    const auto gap = juce::jmin (rest, juce::roundToInt (s));
    rest -= gap;

    const auto panelHeight = juce::jmin (rest, scaled (203.0f));
    rest -= panelHeight;
    parameterControls.setBounds (0, header + xyHeight + gap, width, panelHeight);
    commonControls.setBounds (0, header + xyHeight + gap + panelHeight, width, rest);

    masterToggle.setBounds (scaled (24.0f), scaled (24.0f), scaled (22.0f), scaled (22.0f));
    mainMenu.setBounds (scaled (460.0f), scaled (27.0f), scaled (16.0f), scaled (16.0f));
    presetControls.setBounds (scaled (190.0f), scaled (15.0f), scaled (250.0f), scaled (40.0f));

    const juce::Rectangle<int> logoBox { scaled (66.0f), scaled (20.0f), scaled (110.0f), scaled (31.0f) };
    if (! logoBox.isEmpty())
    {
        const auto fitted = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .appliedTo (juce::Rectangle<double> (logoAspectRatio, 1.0), logoBox.toDouble());
        logo.setBounds (juce::roundToInt (fitted.getX()), juce::roundToInt (fitted.getY()),
                        juce::roundToInt (fitted.getWidth()), juce::roundToInt (fitted.getHeight()));
    }
}

void TysProcessorEditor::timerCallback()
{
    updatePadShape();

    if (audioProcessor.controlsNeedReset.exchange (false))
        mainControls.resetControls();

    handOverPlaybackSettings();
    handOverModulationPath();
    showModulatedPoint();
    updateMeters();
    updateLoudness();

    if (audioProcessor.loadedPresetChanged.exchange (false))
        presetControls.setLoadedPreset (audioProcessor.getLastPreset(), audioProcessor.factoryContent.load());

    reclaimNameFieldFocus();
}

void TysProcessorEditor::updatePadShape()
{
    auto& padBackground = mainControls.padBackground;
    if (parameterControls.modeMenu.selectedIndex != padBackground.mode)
    {
        padBackground.mode = parameterControls.modeMenu.selectedIndex;
        padBackground.createPaths();
    }
}

void TysProcessorEditor::handOverPlaybackSettings()
{
    if (! mainControls.playbackChanged.exchange (false))
        return;

    audioProcessor.modDirection.store (mainControls.playbackCombo.getSelectedItemIndex());
    audioProcessor.modRateMode.store (mainControls.modeCombo.getSelectedItemIndex() != 0 ? ModRateMode::link : ModRateMode::path);
    audioProcessor.modSettingsPending.store (true);
}

void TysProcessorEditor::handOverModulationPath()
{
    // Not held back while a hand-over is pending: generateModPath replaces a path the audio thread
    // has not taken, and the audio thread takes none while the host bypasses or stops it, so a
    // waiting edit would be missing from a saved state and lost with the window.
    auto& pathEditor = mainControls.pathEditor;
    if (! pathEditor.pathDirty)
        return;

    pathEditor.pathDirty = false;
    audioProcessor.replaceModData (pathEditor.pathTree);
    audioProcessor.generateModPath (pathEditor.closedLoop);
}

void TysProcessorEditor::showModulatedPoint()
{
    const auto x = audioProcessor.modPosition[0].load();
    const auto y = audioProcessor.modPosition[1].load();

    mainControls.valueDisplay.currentPoint = { x, 1.0f - y };
    mainControls.valueDisplay.repaint();
    mainControls.xValueLabel.setText (juce::String ((double) x * 100.0, 1), juce::dontSendNotification);
    mainControls.yValueLabel.setText (juce::String ((double) y * 100.0, 1), juce::dontSendNotification);
}

void TysProcessorEditor::updateMeters()
{
    const auto follow = [] (LevelMeter& meter, const std::array<std::atomic<float>, 2>& peaks)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto peak = peaks[(size_t) channel].load();
            auto& envelope = meter.envelope[channel];
            envelope = envelope < peak ? peak : 0.95f * envelope;
            meter.level[channel] = juce::jmin (1.0f, std::sqrt (envelope));
        }
        meter.repaint();
    };

    follow (commonControls.inputMeter, audioProcessor.inputPeak);
    follow (commonControls.outputMeter, audioProcessor.outputPeak);
}

void TysProcessorEditor::updateLoudness()
{
    const auto delta = audioProcessor.loudnessDelta.load();
    commonControls.matchOffset = -delta;

    auto& display = commonControls.loudnessDisplay;
    if (approximatelyEqual (delta, display.shownDelta))
        return;

    display.shownDelta = juce::jlimit (-96.0f, 12.0f, delta);
    display.shownPosition = display.range.convertTo0to1 (display.shownDelta);
    display.repaint();
}

void TysProcessorEditor::toggleAboutScreen()
{
    aboutScreen.setVisible (! aboutScreen.isVisible());
}

void TysProcessorEditor::toggleTooltips()
{
    tooltipWindow.tooltipsHidden = ! tooltipWindow.tooltipsHidden;
    audioProcessor.settingsFile.setValue ("tipsHidden", tooltipWindow.tooltipsHidden);
}

void TysProcessorEditor::openSavePresetWindow()
{
    const auto lastPreset = audioProcessor.getLastPreset();
    const auto isFactory = audioProcessor.factoryContent.load();
    auto& window = savePresetWindow;

    window.warningLabel.setVisible (false);
    window.nameEditor.setText (lastPreset.getFileNameWithoutExtension(), true);

    if (! isFactory)
    {
        const auto category = lastPreset.getParentDirectory().getFileName();
        if (const auto index = window.categories.indexOf (category); index >= 0)
            window.categoryBox.setSelectedId (index + 1, juce::dontSendNotification);
    }

    // The about overlay lies above the save window: left up, it would hide the window that
    // takes the typing.
    aboutScreen.setVisible (false);
    window.setVisible (true);
    window.nameEditor.grabKeyboardFocus();

    // Opened from the preset menu, the window gets the keyboard focus back from the window system
    // only after this, and JUCE then hands it to the component that had it before the menu (the
    // strip's button, or the top-level window): the poll takes it back for the name field once that
    // is done. The poll, not a delayed call, so that nothing outlives the editor.
    nameFocusDueAt = juce::Time::getMillisecondCounter() + 100;
}

void TysProcessorEditor::reclaimNameFieldFocus()
{
    if (nameFocusDueAt == 0 || juce::Time::getMillisecondCounter() < nameFocusDueAt)
        return;

    nameFocusDueAt = 0;

    if (savePresetWindow.isShowing() && ! savePresetWindow.hasKeyboardFocus (true))
        savePresetWindow.nameEditor.grabKeyboardFocus();
}

void TysProcessorEditor::writeSavedPreset()
{
    auto& window = savePresetWindow;
    const auto target = window.presetFile;

    // The file names itself and says it is no factory preset; the processor takes both only once
    // the file is written.
    auto state = audioProcessor.getStateAsXml();
    if (auto* extras = state->getChildByName ("Extras"))
    {
        extras->setAttribute ("LastPreset", target.getFullPathName());
        extras->setAttribute ("FactoryContent", 0);
    }

    const auto folder = target.getParentDirectory();
    const auto folderExisted = folder.isDirectory();

    // Written to a temporary file beside the target and moved into place, so a failure leaves no
    // half-written preset.
    if (target == juce::File() || target.isDirectory() || ! TessaEffectProcessor::writePresetFile (*state, target))
    {
        if (! folderExisted && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

        window.showSaveFailure();
        return;
    }

    audioProcessor.setLastPreset (target);
    audioProcessor.factoryContent.store (false);

    window.setVisible (false);
    window.giveAwayKeyboardFocus();
    presetControls.setLoadedPreset (target, false);
}
