#include "LoudnessDisplay.h"
