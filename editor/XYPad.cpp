#include "XYPad.h"
