#include "XYPadMod.h"
