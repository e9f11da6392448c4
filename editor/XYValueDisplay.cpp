#include "XYValueDisplay.h"
