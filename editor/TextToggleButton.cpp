#include "TextToggleButton.h"
