// dec3d's two outputs of a reconstructed volume: the frames written as raster files, and the per-frame
// comparison with the original frame files, each with its printed lines.
#ifndef LG_SEQUENCE_OUTPUT_H
#define LG_SEQUENCE_OUTPUT_H

#include "image_bw3D.h"

// Writes frame n as keyword + "R" + number, announcing each file on standard output.
void Write_Sequence(const Image_BW &img, const char *keyword);
// Reads each original frame of keyword and prints its MSE and PSNR for the squared peak peak_2.
void Compare_Sequence(const Image_BW &img, const char *keyword, float peak_2);

#endif
