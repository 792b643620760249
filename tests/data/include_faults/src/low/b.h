// Includes a.h, which includes it back.
#include "a.h"
