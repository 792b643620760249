// A pixel volume as dec3d's outputs take it: its frames as written pixels (rounded and limited), for
// the tests that drive Write_Sequence and Compare_Sequence from a volume read or altered in place.
#ifndef LG_TEST_WRITTEN_PIXELS_H
#define LG_TEST_WRITTEN_PIXELS_H

#include "lossy_gray/codec.h"
#include "volume.h"

inline lossy_gray::Group Written_Pixels(const lossy_gray::detail::Image_BW &img) {
  lossy_gray::Group g;
  img.store(g);
  return g;
}

#endif
