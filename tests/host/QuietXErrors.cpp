// Kept apart from every JUCE header: Xlib's Font, Time and Drawable clash with JUCE's names.
#include <X11/Xlib.h>

namespace testhost
{
    void installQuietXErrorHandler();

    namespace
    {
        int ignoreXError (Display*, XErrorEvent*)
        {
            return 0;
        }
    }

    void installQuietXErrorHandler()
    {
        XSetErrorHandler (ignoreXError);
    }
}
