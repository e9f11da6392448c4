#include "CommonControlLookAndFeel.h"
