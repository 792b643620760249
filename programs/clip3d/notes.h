// What clip3d tells the user on standard error besides errors: notes, and the summary line a command
// ends with.
#ifndef CLIP3D_NOTES_H
#define CLIP3D_NOTES_H

#include <cstdint>
#include <string>

namespace clip3d {

// "clip3d: note: NAME: TEXT" on standard error.
void Note(const std::string &name, const std::string &text);

// What a command did, for its last line.
struct Summary {
  const char *done = "";     // "encoded", "decoded"
  uint64_t frames = 0;
  uint64_t groups = 0;
  uint64_t bytes = 0;        // the clip's bytes written or read
  double rate = 0;           // the rate reached, bits per luma pixel
  double psnr = -1;          // mean luma PSNR in dB; negative when not known
  double seconds = 0;
};

// "clip3d: decoded 40 frames in 3 groups, 2190 bytes, rate 0.5 bits per luma pixel, 0.21 s, 190.5 fps"
// (", PSNR 38.20 dB" after the rate when known).
std::string Summary_Text(const Summary &s);

} // namespace clip3d

#endif
