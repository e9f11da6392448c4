#include "PureTextButton.h"
