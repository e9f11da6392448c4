#include "ToggleableTooltipWindow.h"
