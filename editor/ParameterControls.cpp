#include "ParameterControls.h"
