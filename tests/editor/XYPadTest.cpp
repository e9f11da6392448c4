/*
 * Checks the XY pad together with its parameter attachments, then the value display and the pad
 * background on their own. Mouse presses travel from the pad through the attachments to the
 * processor's drive and freq parameters, while host changes travel the other way; a listener
 * records what a host would observe in between. Changes made on another thread reach the pad
 * through the message queue, so those tests pump messages before they look. The painting tests
 * compare pixels, path bounds or a reference image.
 */
#include "editor/PadBackground.h"
#include "editor/XYPad.h"
#include "editor/XYValueDisplay.h"
#include "effect/PluginProcessor.h"
#include "support/DirectMouse.h"
#include "support/ParameterSetting.h"
#include "support/RealWindow.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    // What the host sees of one parameter: its gestures and whether each change fell inside one.
    class HostView : public juce::AudioProcessorParameter::Listener
    {
    public:
        // The parameter is held by reference and must outlive this object, which unregisters
        // itself on destruction.
        explicit HostView (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
        {
            parameter.addListener (this);
        }

        ~HostView() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float newValue) override
        {
            values.push_back (newValue);
            // Relies on the start of a gesture being reported before the change it covers; a
            // change arriving before the start or after the end is counted.
            changesOutsideGestures += inGesture ? 0 : 1;
        }

        void parameterGestureChanged (int, bool starting) override
        {
            inGesture = starting;
            (starting ? gesturesStarted : gesturesEnded)++;
        }

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int changesOutsideGestures = 0;
        int gesturesStarted = 0;
        int gesturesEnded = 0;
        bool inGesture = false;
    };

    class XYPadTest : public ::testing::Test
    {
    protected:
        void SetUp() override { pad.setSize (356, 356); }

        float drive() const { return driveParameter.convertFrom0to1 (driveParameter.getValue()); }
        float freq() const { return freqParameter.convertFrom0to1 (freqParameter.getValue()); }

        // The order of the members matters: the parameters belong to the processor, and the
        // attachments refer to both a parameter and the pad, so they are built last and destroyed
        // first.
        TysAudioProcessor processor;
        juce::RangedAudioParameter& driveParameter { *processor.valueTreeState.getParameter ("drive") };
        juce::RangedAudioParameter& freqParameter { *processor.valueTreeState.getParameter ("freq") };
        XYPad pad;
        ParameterAttachmentX xAttachment { driveParameter, pad, nullptr };
        ParameterAttachmentY yAttachment { freqParameter, pad, nullptr };
        testsupport::DirectMouse mouse { pad };
    };

    TEST_F (XYPadTest, PressesSetBothParametersAndStickToTheEdges)
    {
        // These equal 7 and 366 multiplied by 356 / 380.
        EXPECT_NEAR (pad.valueArea.getX(), 6.558f, 1.0e-3f);
        EXPECT_NEAR (pad.valueArea.getWidth(), 342.884f, 1.0e-3f);

        struct Case
        {
            juce::Point<float> press;
            float drive, freq;
        };

        // Y runs upwards, so the top edge gives 100, and presses beyond the area are limited. For
        // (92, 264), x is (92 - 6.558) / 342.884 = 0.249186 and y is 1 - (264 - 6.558) / 342.884,
        // the same value.
        for (const auto& c : { Case { { 0, 0 }, 0.0f, 100.0f }, Case { { 178, 178 }, 50.0f, 50.0f }, Case { { 356, 356 }, 100.0f, 0.0f },
                               Case { { -40, 500 }, 0.0f, 0.0f }, Case { { 92, 264 }, 24.9186f, 24.9186f } })
        {
            mouse.press (c.press);
            mouse.release (c.press);
            EXPECT_NEAR (drive(), c.drive, 1.0e-3f) << c.press.toString();
            EXPECT_NEAR (freq(), c.freq, 1.0e-3f) << c.press.toString();
            EXPECT_NEAR (pad.normalisedX, c.drive / 100.0f, 1.0e-5f);
            EXPECT_NEAR ((double) pad.yValue.getValue(), c.freq / 100.0f, 1.0e-5);
        }
    }

    TEST_F (XYPadTest, EachPressIsOneGestureAndADoubleClicksSecondPressOnlyOpensOne)
    {
        HostView host (driveParameter);

        mouse.press ({ 100, 100 });
        mouse.release ({ 100, 100 });
        const auto afterClick = drive();

        // The 2 is the click count. The gesture has to open even though nothing is set, because
        // the drags that follow change the value and must fall inside it.
        mouse.press ({ 200, 200 }, 2);
        EXPECT_EQ (drive(), afterClick); // the second press of a double click sets nothing
        EXPECT_TRUE (host.inGesture);

        mouse.drag ({ 220, 200 });
        mouse.drag ({ 250, 200 });
        EXPECT_NEAR (drive(), 100.0f * (250.0f - 6.558f) / 342.884f, 1.0e-3f);
        mouse.release ({ 250, 200 });

        // Lets queued messages arrive before counting, so that a late change or gesture would be
        // noticed.
        realwindow::pumpMessages (30);
        EXPECT_EQ (host.gesturesStarted, 2);
        EXPECT_EQ (host.gesturesEnded, 2);
        EXPECT_EQ (host.changesOutsideGestures, 0);
        // One change from the first press and one from each of the two drags.
        EXPECT_EQ (host.values.size(), 3u);
        EXPECT_FALSE (host.inGesture);
    }

    TEST_F (XYPadTest, AHostChangeReachesThePadAndIsNeverWrittenBack)
    {
        HostView host (driveParameter);

        driveParameter.setValueNotifyingHost (0.25f);
        // Checked before any messages are pumped: a change made on this thread reaches the pad at
        // once.
        EXPECT_EQ (pad.normalisedX, 0.25f);
        EXPECT_EQ ((double) pad.xValue.getValue(), 0.25);
        realwindow::pumpMessages (30);
        EXPECT_EQ (host.gesturesStarted, 0);
        EXPECT_EQ (drive(), 25.0f);

        // Automation from the audio thread: the pad must not answer a change with an older one.
        std::thread ([this] { driveParameter.setValueNotifyingHost (0.4f); }).join();
        // Dispatches until the change made on the other thread has arrived. The bound turns a lost
        // update into a failed assertion instead of an endless loop.
        for (int i = 0; i < 1000 && pad.normalisedX != 0.4f; ++i)
            juce::dispatchNextMessageOnSystemQueue (true);
        ASSERT_EQ (pad.normalisedX, 0.4f);
        std::thread ([this] { driveParameter.setValueNotifyingHost (0.7f); }).join();
        realwindow::pumpMessages (50);

        EXPECT_EQ (driveParameter.getValue(), 0.7f);
        EXPECT_EQ (pad.normalisedX, 0.7f);
        EXPECT_EQ (host.gesturesStarted, 0);
        // Exactly the three values set above. A pad that wrote back would add a fourth entry, for
        // example the older 0.4 after 0.7.
        EXPECT_EQ (host.values, (std::vector<float> { 0.25f, 0.4f, 0.7f }));
    }

    TEST_F (XYPadTest, AnAttachmentDestroyedDuringADragClosesItsGesture)
    {
        HostView host (driveParameter);
        // A second attachment beside the fixture's own on the same parameter. Both may react to
        // the press, so the gesture counts below are compared with each other and not with a fixed
        // number.
        auto attachment = std::make_unique<ParameterAttachmentX> (driveParameter, pad, nullptr);

        mouse.press ({ 100, 100 });
        attachment.reset();
        mouse.release ({ 100, 100 });

        EXPECT_EQ (host.gesturesStarted, host.gesturesEnded);
        EXPECT_FALSE (host.inGesture);
    }

    // The ring's alpha follows the desktop's mouse button: in a real window.
    class XYPadWindowTest : public realwindow::RealWindowTest
    {
    };

    TEST_F (XYPadWindowTest, TheThumbIsOpaqueOnlyWhileTheButtonIsHeld)
    {
        TysAudioProcessor processor;
        XYPad pad;
        pad.setSize (356, 356);
        pad.thumbColour = juce::Colour (0xFFEC6A58);
        ParameterAttachmentX x (*processor.valueTreeState.getParameter ("drive"), pad, nullptr);
        ParameterAttachmentY y (*processor.valueTreeState.getParameter ("freq"), pad, nullptr);
        TestSupport::setParameter (processor, "drive", 25.0f);
        TestSupport::setParameter (processor, "freq", 75.0f);

        // X = 0.25 and Y = 0.75 put the ring's box at (86.971, 86.971, 10.616, 10.616).
        const auto ringAlpha = [&pad]
        {
            // Takes the strongest alpha in pixels 84 to 100, which enclose the ring's box, since
            // the antialiased edge makes any single pixel unreliable.
            const auto image = snapshots::render (pad);
            int largest = 0;
            for (int py = 84; py < 101; ++py)
                for (int px = 84; px < 101; ++px)
                    largest = juce::jmax (largest, (int) image.getPixelAt (px, py).getAlpha());
            return largest;
        };

        EXPECT_NEAR (ringAlpha(), 0xBF, 4);
        // The middle of the box is transparent: a ring is drawn, not a disc.
        EXPECT_EQ (snapshots::render (pad).getPixelAt (92, 92).getAlpha(), 0);

        realwindow::DesktopWindow window (pad);
        ASSERT_TRUE (window.isOnScreen());
        // The press moves the ring a little (to the pixel pressed): compare at its new place.
        window.moveMouseTo (pad, { 92, 92 });
        // Pressing at 92 sets x to about 0.2492 and moves the ring's centre from 92.28 to 92.
        window.pressMouse();
        EXPECT_TRUE (pad.isMouseButtonDown());
        const auto held = ringAlpha();
        window.releaseMouse();
        const auto released = ringAlpha();
        // Both readings come from the same place, so edge smoothing affects them alike and cancels
        // out in the ratio, leaving 0xBF / 0xFF, about 0.75.
        EXPECT_NEAR ((float) released / (float) held, 0xBF / 255.0f, 0.02f);
    }

    TEST (XYValueDisplay, TheTrailFadesOverTheLastPaintsAndLetsClicksThrough)
    {
        XYValueDisplay display;
        display.dotColour = juce::Colours::white;
        display.setSize (380, 380); // scale 1: the area is (7, 7, 366, 366)

        // Start as true, so the false results must come from the call.
        bool interceptsClicks = true, interceptsChildClicks = true;
        display.getInterceptsMouseClicks (interceptsClicks, interceptsChildClicks);
        EXPECT_FALSE (interceptsClicks);
        EXPECT_FALSE (interceptsChildClicks);

        juce::Image image;
        for (auto x : { 0.5f, 0.6f, 0.7f })
        {
            display.currentPoint = { x, 0.5f };
            // A cleared image for each paint: the older dots seen at the end were drawn by the
            // last paint from the trail, not left over from earlier ones.
            image = juce::Image (juce::Image::ARGB, 380, 380, true);
            juce::Graphics g (image);
            display.paint (g);
        }

        const auto alphaAt = [&image] (float x) { return (int) image.getPixelAt (juce::roundToInt (7.0f + x * 366.0f), 190).getAlpha(); };
        EXPECT_EQ (alphaAt (0.7f), 0xFF);
        // Each paint of age leaves about two thirds of the alpha: 255, then 171, then 114.
        EXPECT_NEAR (alphaAt (0.6f), 0xAB, 1);
        EXPECT_NEAR (alphaAt (0.5f), 0x72, 1);
        EXPECT_EQ (alphaAt (0.4f), 0);
        // Sixteen entries after just three paints, so the length does not follow the number of
        // points shown.
        EXPECT_EQ (display.trail.size(), 16);
    }

    TEST (PadBackground, EachModeFitsItsShapeIntoTheMiddleOfThePad)
    {
        PadBackground background;
        background.setSize (356, 356);

        struct Case
        {
            int mode;
            float width, height;
        };

        // The three drawings are 11 x 20, 21 x 23 and 21 x 20 units, each filling its box.
        for (const auto& c : { Case { 0, 11.0f, 20.0f }, Case { 1, 21.0f, 23.0f }, Case { 2, 21.0f, 20.0f } })
        {
            background.mode = c.mode;
            background.createPaths();
            // The same background serves the three modes, so a count of 1 also shows that
            // createPaths replaces the previous shape.
            ASSERT_EQ (background.paths.size(), 1);

            const auto bounds = background.paths[0]->getBounds();
            // The target box is the middle 80 % of the pad: 35.6 is a tenth of 356. The shape
            // keeps its proportions, so 11 x 20 is scaled by 284.8 / 20 = 14.24 to a width of
            // 156.64, while 21 x 20 is limited by its width.
            const auto fitted = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                    .appliedTo (juce::Rectangle<float> (c.width, c.height), { 35.6f, 35.6f, 284.8f, 284.8f });
            EXPECT_NEAR (bounds.getX(), fitted.getX(), 0.5f) << c.mode;
            EXPECT_NEAR (bounds.getY(), fitted.getY(), 0.5f) << c.mode;
            EXPECT_NEAR (bounds.getWidth(), fitted.getWidth(), 0.5f) << c.mode;
            EXPECT_NEAR (bounds.getHeight(), fitted.getHeight(), 0.5f) << c.mode;
        }

        // The drive-mode selector may show no mode: no shape then.
        background.mode = -1;
        background.createPaths();
        EXPECT_EQ (background.paths.size(), 0);
    }

    TEST (PadBackground, AnEmptyPadKeepsItsGradientUnbuilt)
    {
        PadBackground background;
        background.innerColour = juce::Colour (0x1AF96753);
        background.setSize (0, 0);
        // Called by hand because JUCE does not call resized() when setSize leaves the size
        // unchanged, and a new component already measures 0 x 0.
        background.resized();
        EXPECT_EQ (background.gradient.getNumColours(), 0);

        background.setSize (356, 356);
        ASSERT_EQ (background.gradient.getNumColours(), 2);
        EXPECT_TRUE (background.gradient.isRadial);
        // The gradient is centred on the middle of the bottom edge and reaches the top edge, a
        // radius of 356, with the inner colour at its centre.
        EXPECT_EQ (background.gradient.point1, juce::Point<float> (178, 356));
        EXPECT_EQ (background.gradient.point2, juce::Point<float> (178, 0));
        EXPECT_EQ (background.gradient.getColour (0), juce::Colour (0x1AF96753));
    }

    TEST (PadBackground, TheThreeShapesLookAsDrawn)
    {
        juce::Image sheet (juce::Image::ARGB, 3 * 178, 178, true);
        juce::Graphics g (sheet);

        for (int mode = 0; mode < 3; ++mode)
        {
            // A new background for each mode, with mode and colours set before the size;
            // createPaths is not called by hand here. The renders stand side by side at x = 0, 178
            // and 356.
            PadBackground background;
            background.innerColour = juce::Colour (0xFF3A1A20);
            background.outerColour = juce::Colour (0xFF0F1013);
            background.mode = mode;
            background.setSize (178, 178);
            g.drawImageAt (snapshots::render (background), 178 * mode, 0);
        }

        EXPECT_TRUE (snapshots::matchesReference (sheet, "pad-shapes"));
    }
}
