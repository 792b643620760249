// A header of the upper layer.
#include "c.h"
