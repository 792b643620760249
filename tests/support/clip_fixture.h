// Test clips for clip3d, built and read here independently of clip3d's own Y4M code: a deterministic
// synthetic Y4M stream, a minimal reader of the streams clip3d writes, PSNR, and running clip3d.
#ifndef LG_TEST_CLIP_FIXTURE_H
#define LG_TEST_CLIP_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "process_runner.h"

struct Test_Clip {
  int width = 0, height = 0, depth = 8;
  std::string colour_space; // "mono", "420", "422", "444" (the C word without the depth)
  std::vector<std::vector<std::vector<uint16_t>>> frames; // [frame][plane][sample]
};

// Plane sizes of a colour space: 4:2:0 halves both sides, rounding up.
int Test_Plane_Width(const Test_Clip &c, int plane);
int Test_Plane_Height(const Test_Clip &c, int plane);

// Planes of a colour space: 1 for mono, else 3.
int Test_Plane_Count(const Test_Clip &c);

// Smooth moving gradients, a moving square and a little noise, within the depth.
Test_Clip Synthetic_Clip(int width, int height, int frames, int depth, const std::string &colour_space);
std::string Y4M_Bytes(const Test_Clip &c);
// Reads the Y4M streams clip3d writes; fails the test (returns an empty clip) on anything else.
Test_Clip Parse_Test_Y4M(const std::string &bytes);

// PSNR of the mean MSE of one plane over all frames (infinity when equal).
double Test_Psnr(const Test_Clip &a, const Test_Clip &b, int plane);

// Runs the clip3d program with these arguments.
Process_Result Run_Clip3d(const std::vector<std::string> &args, const std::string &stdin_text = "",
                          const std::string &cwd = "");

// The full path of `program` found on PATH, or "" when there is none.
std::string Program_Path(const std::string &program);
// True when `program` is found on PATH.
bool Have_Program(const std::string &program);

// FFmpeg's program ("" when it is not installed), and a run of it quiet but for errors, in `dir`.
const std::string &Ffmpeg_Path();
Process_Result Run_Ffmpeg(std::vector<std::string> args, const std::string &dir);

#endif
