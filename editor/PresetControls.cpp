#include "PresetControls.h"
