#include "BentoMenu.h"
