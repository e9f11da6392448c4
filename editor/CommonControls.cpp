#include "CommonControls.h"
