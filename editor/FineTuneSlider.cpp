#include "FineTuneSlider.h"
