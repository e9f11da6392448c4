#include "AboutScreen.h"
