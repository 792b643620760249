// The default seq_keyword, for programs whose driver defines none (the tests and the tools).
// It lives alone in its object file on purpose: a static-library member is linked only when one of its
// symbols is still missing, so enc3d and dec3d, which define seq_keyword in their drivers, never get it.
#include "image_bw3D.h"

char *seq_keyword = nullptr;
