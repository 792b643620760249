// The keyword of the sequence whose frames Read_dim opens. Each program points it at its own name
// buffer or argument before use; tests and tools set it around their calls.
#include "image_bw3D.h"

char *seq_keyword = nullptr;
