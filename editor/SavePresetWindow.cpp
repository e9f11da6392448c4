#include "SavePresetWindow.h"
