// Both sides of the coding engine and their pipeline stages in one translation unit (enc_side and
// dec_side), for the programs that drive both: tests and benchmarks. Include before anything that
// defines CODING_SIDE.
#ifndef LG_CODING_BOTH_SIDES_H
#define LG_CODING_BOTH_SIDES_H

#define CODING_SIDE enc_side
#define ENCODER_SIDE 1
#include "coding_pipeline.h"
#undef CODING_SIDE
#undef ENCODER_SIDE
#define CODING_SIDE dec_side
#include "coding_pipeline.h"
#undef CODING_SIDE

#endif
