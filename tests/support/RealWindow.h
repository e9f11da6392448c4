#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace juce
{
    // JUCE's own step of its message loop (juce_linux_Messaging.cpp); runDispatchLoopUntil is not
    // compiled in without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// A component in a real desktop window (Xvfb in CI) driven by the mouse the way a user drives it:
// the X pointer is moved and each event goes through the window's peer into JUCE's mouse source,
// so hover state, isMouseOver and tooltips behave as they do for a user.
namespace realwindow
{
    inline bool hasDisplay()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    // Runs JUCE's message loop (timers, repaints, X events) for the given time.
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Xlib's default handler exits on any X error; without a window manager JUCE causes harmless
    // ones (BadAtom) and installs a milder handler only in standalone applications. Looked up at run
    // time so that no Xlib header meets JUCE's names (Font, Time, Drawable).
    inline void installQuietXErrorHandler()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        static const bool installed = []
        {
            auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
            auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;

            if (setHandler == nullptr)
                return false;

            setHandler ([] (void*, void*) { return 0; });
            return true;
        }();

        juce::ignoreUnused (installed);
    }

    // Sends the mouse's state at a screen position into the peer of `window`, as X would: JUCE
    // reads the buttons from currentModifiers, so they are set first.
    inline void sendMouseToPeer (juce::Component& window, juce::Point<int> screenPosition, juce::ModifierKeys modifiers)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return;

        juce::ModifierKeys::currentModifiers = modifiers;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPosition.toFloat()),
                                modifiers, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    // A click at a screen position of a window that JUCE opened itself (a popup menu): the pointer
    // arrives and rests, then presses and releases. Nothing is pumped after the release, so a test
    // can see that an action waits for the message loop.
    inline void clickOnScreen (juce::Component& window, juce::Point<int> screenPosition, int restMilliseconds = 150)
    {
        juce::Desktop::setMousePosition (screenPosition);
        sendMouseToPeer (window, screenPosition, {});
        pumpMessages (restMilliseconds);
        sendMouseToPeer (window, screenPosition, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        sendMouseToPeer (window, screenPosition, {});
    }

    class DesktopWindow
    {
    public:
        // Puts the component on the desktop with its top-left corner at the given screen position.
        explicit DesktopWindow (juce::Component& contentToShow, juce::Point<int> screenPosition = { 40, 40 })
            : content (contentToShow)
        {
            installQuietXErrorHandler();
            content.setTopLeftPosition (screenPosition);
            content.addToDesktop (0);
            content.setVisible (true);

            for (int i = 0; i < 200 && ! isOnScreen(); ++i)
                pumpMessages (5);

            focus();
        }

        // Gives the window the keyboard focus, which makes the process the foreground one that
        // tooltips and menus ask for. X grants it only to a mapped window, and the focus events of
        // other windows arrive later, so it waits until the state holds across two looks.
        bool focus()
        {
            auto settled = 0;

            for (int i = 0; i < 100 && settled < 2; ++i)
            {
                if (isOnScreen() && ! peer().isFocused())
                    content.toFront (true);

                pumpMessages (20);
                settled = isOnScreen() && peer().isFocused() && juce::Process::isForegroundProcess() ? settled + 1 : 0;
            }

            return settled >= 2;
        }

        ~DesktopWindow()
        {
            releaseMouse();
            moveMouseToScreen ({ 1, 1 });
            content.removeFromDesktop();
            pumpMessages (20);
        }

        bool isOnScreen() const
        {
            return content.isOnDesktop() && content.isShowing() && content.getPeer() != nullptr;
        }

        juce::ComponentPeer& peer() const
        {
            return *content.getPeer();
        }

        // Moves the mouse to a point of a component inside the window (its centre by default).
        void moveMouseTo (juce::Component& target, juce::Point<int> localPosition)
        {
            moveMouseToScreen (target.localPointToGlobal (localPosition));
        }

        void moveMouseTo (juce::Component& target)
        {
            moveMouseTo (target, target.getLocalBounds().getCentre());
        }

        void moveMouseToScreen (juce::Point<int> screenPosition)
        {
            juce::Desktop::setMousePosition (screenPosition);
            sendToPeer (screenPosition, juce::ModifierKeys::currentModifiers);
            lastPosition = screenPosition;
            pumpMessages (10);
        }

        void pressMouse()
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
            sendToPeer (lastPosition, juce::ModifierKeys::currentModifiers);
            pumpMessages (10);
        }

        void releaseMouse()
        {
            if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
                return;

            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
            sendToPeer (lastPosition, juce::ModifierKeys::currentModifiers);
            pumpMessages (10);
        }

        void click (juce::Component& target)
        {
            moveMouseTo (target);
            pressMouse();
            releaseMouse();
        }

        void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 8)
        {
            moveMouseTo (target, from);
            pressMouse();

            for (int i = 1; i <= steps; ++i)
                moveMouseTo (target, from + (to - from) * i / steps);

            releaseMouse();
        }

    private:
        void sendToPeer (juce::Point<int> screenPosition, juce::ModifierKeys modifiers)
        {
            sendMouseToPeer (content, screenPosition, modifiers);
        }

        juce::Component& content;
        juce::Point<int> lastPosition;

        JUCE_DECLARE_NON_COPYABLE (DesktopWindow)
    };

    // Base of tests that need a real window: skipped where no X server is reachable.
    class RealWindowTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "no display: this test needs a real window (run it under Xvfb)";
        }
    };
}
