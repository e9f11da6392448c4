#include "PathButton.h"
