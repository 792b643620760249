// Includes a header of the layer above.
#include "d.h"
