#include "TessaLookAndFeel.h"
