// Includes b.h, which includes it back.
#include "b.h"
