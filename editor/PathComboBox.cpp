#include "PathComboBox.h"
