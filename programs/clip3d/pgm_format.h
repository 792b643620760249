// Binary PGM (P5) pictures: 8-bit, or 16-bit big-endian when the maximum value is above 255.
#ifndef CLIP3D_PGM_FORMAT_H
#define CLIP3D_PGM_FORMAT_H

#include "gray_image.h"

namespace clip3d {

Gray_Image Parse_PGM(const std::string &bytes, const std::string &name);
// A P5 file with the maximum value of the depth (255, 1023, 4095, 65535, ...).
std::string PGM_Bytes(int width, int height, int depth, const std::vector<uint16_t> &samples);

} // namespace clip3d

#endif
