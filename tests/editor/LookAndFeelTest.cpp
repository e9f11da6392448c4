#include "editor/CommonControlLookAndFeel.h"
#include "editor/TessaLookAndFeel.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

namespace
{
    // Draws one component with the look and feel, in a 2x image so that sub-pixel sizes are visible.
    juce::Image drawWith (juce::LookAndFeel& lookAndFeel, juce::Component& component, juce::Colour background = juce::Colour (0xFF0F1013))
    {
        component.setLookAndFeel (&lookAndFeel);
        juce::Image image (juce::Image::ARGB, component.getWidth() * 2, component.getHeight() * 2, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        component.paintEntireComponent (g, true);
        component.setLookAndFeel (nullptr);
        return image;
    }
}

TEST (LookAndFeel, EveryFontRequestGetsTheEmbeddedTypefaceObject)
{
    const juce::SharedResourcePointer<LnFHelper> helper;
    const auto* embedded = helper->lookAndFeel.typeface.get();
    ASSERT_NE (embedded, nullptr);

    const juce::Font requests[] { juce::Font (13.0f), juce::Font (13.0f, juce::Font::bold), juce::Font (13.0f, juce::Font::italic),
                                  juce::Font (13.0f, juce::Font::bold | juce::Font::italic),
                                  juce::Font ("Roboto Condensed", 20.0f, juce::Font::plain),
                                  juce::Font ("DejaVu Serif", 20.0f, juce::Font::bold),
                                  juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain) };

    for (const auto& font : requests)
        EXPECT_EQ (font.getTypefacePtr().get(), embedded) << font.toString();
}

TEST (LookAndFeel, SharedHelperIsTheDefaultWhileAnyOwnerLives)
{
    {
        juce::SharedResourcePointer<LnFHelper> first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
        {
            juce::SharedResourcePointer<LnFHelper> second;
            EXPECT_EQ (&second->lookAndFeel, &first->lookAndFeel);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
    }
    EXPECT_EQ (dynamic_cast<TessaLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (LookAndFeel, MasterToggleDrawsALampWithoutText)
{
    TessaLookAndFeel lookAndFeel;
    juce::ToggleButton toggle ("MASTER");
    toggle.setSize (22, 22);

    for (const auto on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = drawWith (lookAndFeel, toggle);
        snapshots::save (image, on ? "lnf-toggle-on" : "lnf-toggle-off");
        EXPECT_FALSE (snapshots::isBlank (image));
    }
}
