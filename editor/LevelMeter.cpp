#include "LevelMeter.h"
