// dec3d's two outputs of a reconstructed group: the frames written as raster files, and the per-frame
// comparison with the original frame files (a group of 16 frames), each with its printed lines. Frame n
// of the group is file number first_f + n.
#ifndef LG_SEQUENCE_OUTPUT_H
#define LG_SEQUENCE_OUTPUT_H

#include "lossy_gray/codec.h"

// Fails when a frame keyword + "R" + number, first_f to last_f, would overwrite the file `input` (none
// when null).
void Refuse_Written_Inputs(const char *keyword, int first_f, int last_f, const char *input);
// Writes frame n as keyword + "R" + number, announcing each file on standard output, after the same
// refusal; each file created is recorded so that a failed run removes it.
void Write_Sequence(const lossy_gray::Group &frames, int first_f, const char *keyword, const char *input = nullptr);
// Reads each original frame of keyword and prints its MSE and PSNR for the PSNR peak `peak`.
void Compare_Sequence(const lossy_gray::Group &frames, int first_f, const char *keyword, float peak);

#endif
