#include "PadBackground.h"
