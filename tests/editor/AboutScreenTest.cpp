/*
 * Checks the about screen's texts, its layout at several sizes and how it is dismissed. The layout
 * test recomputes the expected positions from a design of 500 x 615 units and compares them with
 * the bounds of the labels and the transformed bounds of the two drawings. The tests read the
 * screen's members directly and call its mouse handler themselves, so no window is opened.
 */
#include "editor/AboutScreen.h"
#include "editor/TessaLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // Compares each edge and size within 0.01, since scaled positions are floats; the whole
    // rectangle is printed with a failure.
    void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << actual.toString();
        EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << actual.toString();
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << actual.toString();
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << actual.toString();
    }
}

TEST (AboutScreen, NamesTheVersionWithTheClientsFormat)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    const std::pair<Wrapper, const char*> table[] {
        { juce::AudioProcessor::wrapperType_VST3, " vst3" },     { juce::AudioProcessor::wrapperType_AudioUnit, " au" },
        { juce::AudioProcessor::wrapperType_AAX, " aax" },       { juce::AudioProcessor::wrapperType_Standalone, " sa" },
        { juce::AudioProcessor::wrapperType_Undefined, " ERROR" }, { juce::AudioProcessor::wrapperType_VST, " ERROR" },
        { juce::AudioProcessor::wrapperType_LV2, " ERROR" },
    };

    // Formats without a tag of their own must give the ERROR text, so a wrapper type added later
    // needs a row here.
    for (const auto& [wrapper, tag] : table)
        EXPECT_EQ (AboutScreen::formatTagFor (wrapper), tag) << (int) wrapper;

    // The test program is no plug-in client.
    const AboutScreen about;
    EXPECT_EQ (about.versionLabel.getText(), "Version 1.0.0 ERROR");
    EXPECT_EQ (about.creditsLabel.getText(),
               "Created by Palvenrod Audio for Brenvoltic\nInterface Design by Corvel Hastane and Brenvoltic");
    EXPECT_EQ (about.formatTag, " ERROR");
    for (const auto* label : { &about.versionLabel, &about.creditsLabel })
    {
        // Both start as true, so the checks pass only if the label has really switched them off. A
        // label that took clicks would keep them from the screen behind it, which hides on a
        // click.
        bool clicks = true, childClicks = true;
        label->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
        EXPECT_FALSE (childClicks);
    }
}

TEST (AboutScreen, CentresItsColumnAndScalesEverySizeWithTheWidth)
{
    // Holds a reference to the shared object for the whole test, so that it is not destroyed and
    // rebuilt in between.
    const juce::SharedResourcePointer<LnFHelper> lookAndFeel;
    AboutScreen about;
    // These stop the test at once, because the lines below dereference both drawings.
    ASSERT_NE (about.productLogo, nullptr);
    ASSERT_NE (about.makerLogo, nullptr);
    expectNear (about.productLogoSize, { 0.0f, 0.0f, 179.0f, 51.0f }); // the drawing fills its 179 x 51 box
    EXPECT_NEAR (about.makerLogo->getDrawableBounds().getWidth(), 138.0f, 0.01f);
    EXPECT_NEAR (about.makerLogo->getDrawableBounds().getHeight(), 32.0f, 0.01f);

    for (const auto s : { 1.0f, 2.0f, 0.5f })
    {
        SCOPED_TRACE (s);
        // At 0.5 the height 307.5 becomes 308 whole pixels, which is why the expected origin below
        // is worked out from the component's real size and not from 615 * s.
        about.setSize (juce::roundToInt (500.0f * s), juce::roundToInt (615.0f * s));
        EXPECT_FLOAT_EQ (about.scale, s);

        // The content column, 426 x 492 design units, centred in the panel.
        const auto x0 = ((float) about.getWidth() - 426.0f * s) / 2.0f;
        const auto y0 = ((float) about.getHeight() - 492.0f * s) / 2.0f;

        const auto logo = about.productLogo->getDrawableBounds().transformedBy (about.productLogo->getTransform());
        // 123.5 is (426 - 179) / 2, which centres the logo in the column.
        expectNear (logo, { x0 + 123.5f * s, y0 + 52.0f * s, 179.0f * s, 51.0f * s });

        const auto maker = about.makerLogo->getDrawableBounds().transformedBy (about.makerLogo->getTransform());
        // The drawing is 138 x 32 and shown 93 wide, so its height follows as 93 * 32 / 138, about
        // 21.6. Its centre lies at 213, half of 426.
        expectNear (maker, juce::Rectangle<float> (93.0f * s, 93.0f * 32.0f / 138.0f * s).withCentre ({ x0 + 213.0f * s, y0 + 481.0f * s }));

        const auto row = [x0, y0, s] (float top, float height)
        {
            return juce::Rectangle<int> (juce::roundToInt (x0), juce::roundToInt (y0 + top * s), juce::roundToInt (426.0f * s),
                                         juce::roundToInt (height * s));
        };
        EXPECT_EQ (about.versionLabel.getBounds(), row (123.0f, 23.0f));
        EXPECT_EQ (about.creditsLabel.getBounds(), row (176.0f, 38.0f));
        EXPECT_FLOAT_EQ (about.versionLabel.getFont().getHeight(), 21.0f * s);
        EXPECT_FLOAT_EQ (about.creditsLabel.getFont().getHeight(), 17.0f * s);
    }

    // The design size's numbers.
    about.setSize (500, 615);
    // The column starts at (500 - 426) / 2 = 37 and (615 - 492) / 2 = 61.5. The rows then start at
    // 61.5 + 123 = 184.5 and 61.5 + 176 = 237.5; roundToInt takes halves to the even number,
    // giving 184 and 238.
    EXPECT_EQ (about.versionLabel.getBounds(), juce::Rectangle<int> (37, 184, 426, 23));
    EXPECT_EQ (about.creditsLabel.getBounds(), juce::Rectangle<int> (37, 238, 426, 38));
    expectNear (about.productLogo->getDrawableBounds().transformedBy (about.productLogo->getTransform()), { 160.5f, 113.5f, 179.0f, 51.0f });

    // A panel lower than the column gives the rows only what is left of it.
    about.setSize (500, 100);
    // No exact rows are fixed here, only that they keep their order without overlapping and end
    // inside the panel.
    EXPECT_GE (about.creditsLabel.getY(), about.versionLabel.getBottom());
    EXPECT_LE (about.creditsLabel.getBottom(), 100);
}

TEST (AboutScreen, AnyClickHidesIt)
{
    AboutScreen about;
    about.setSize (500, 615);

    for (const auto& mods : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        // The previous click has hidden the screen, so it is shown again before each button is
        // tried.
        about.setVisible (true);
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, juce::ModifierKeys (mods),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &about, &about,
                                      juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
        about.mouseDown (click);
        EXPECT_FALSE (about.isVisible());
    }
}
