// The embedding check's C++ side: one call of the C++ interface, so that its header and its exported
// calls are taken too.
#include <lossy_gray/codec.h>

extern "C" long codec_budget(void) { return lossy_gray::byte_budget(0.5f, 176, 144); }
