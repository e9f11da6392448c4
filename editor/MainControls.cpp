#include "MainControls.h"
