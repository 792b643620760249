// What clip3d tells the user on standard error besides errors: notes, and the summary line a command
// ends with; how much of it (--quiet, --verbose) is one setting for the whole run.
#ifndef CLIP3D_NOTES_H
#define CLIP3D_NOTES_H

#include <cstdint>
#include <string>

namespace clip3d {

// quiet: errors alone; normal: notes, progress and the summary line; verbose: FFmpeg's own log too.
enum class Talk { quiet, normal, verbose };
void Set_Verbosity(Talk talk);
Talk Verbosity();

// "clip3d: note: NAME: TEXT" on standard error, unless quiet.
void Note(const std::string &name, const std::string &text);

// "1 frame", "2 frames": `count` and the word for one, with an "s" for any other count.
std::string Count_Of(uint64_t count, const std::string &one);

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

// Writes a summary line (any text after "clip3d: ") on standard error, unless quiet.
void Say_Summary(const std::string &line);

} // namespace clip3d

#endif
