// Synthetic clips, a small Y4M reader and PSNR for the clip3d tests.
#include "clip_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

// Builds deterministic clips, writes and reads them as Y4M bytes, measures PSNR between two clips
// and starts external programs. The three plane functions fix the layout that the generator and
// the parser share, so a clip written by Y4M_Bytes parses back to equal planes. Halved chroma
// sides round up: a 420 clip 5 wide has chroma planes 3 wide. Failures in the parser are reported
// to the running test, and the frames read up to then are returned.
int Test_Plane_Width(const Test_Clip &c, int plane) {
  return plane > 0 && (c.colour_space == "420" || c.colour_space == "422") ? (c.width + 1) / 2 : c.width;
}

// Only 420 halves the height; 422 keeps full height and halves just the width.
int Test_Plane_Height(const Test_Clip &c, int plane) {
  return plane > 0 && c.colour_space == "420" ? (c.height + 1) / 2 : c.height;
}

int Test_Plane_Count(const Test_Clip &c) { return c.colour_space == "mono" ? 1 : 3; }

Test_Clip Synthetic_Clip(int width, int height, int frames, int depth, const std::string &colour_space) {
  Test_Clip c;
  c.width = width;
  c.height = height;
  c.depth = depth;
  c.colour_space = colour_space;
  const int planes = Test_Plane_Count(c);
  // Largest sample at this depth: 255 for 8 bits, 1023 for 10.
  const unsigned max = (1u << depth) - 1;
  uint32_t noise = 12345;
  for (int t = 0; t < frames; ++t) {
    std::vector<std::vector<uint16_t>> frame;
    for (int p = 0; p < planes; ++p) {
      const int w = Test_Plane_Width(c, p), h = Test_Plane_Height(c, p);
      std::vector<uint16_t> plane;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The unsigned arithmetic wraps, so the noise sequence is the same on every run. It
          // advances once per sample, so changing the loop order changes every clip.
          noise = noise * 1103515245u + 12345u;
          double v = 0.5 + 0.25 * std::sin((x + 2 * t) * 0.21 + p) * std::cos((y - t) * 0.17);
          // Brightens a patch 12 wide and 10 high, repeated every 40 columns and 30 rows. It moves
          // 3 samples right and 1 up per frame.
          if ((x - 3 * t) % 40 < 12 && (y + t) % 30 < 10) v += 0.2;
          v += ((noise >> 16) % 9) / 400.0;
          // The terms add up to between 0.25 and 0.97, so 8-bit samples stay within 64 and 247.
          plane.push_back(static_cast<uint16_t>(std::lround(std::min(1.0, std::max(0.0, v)) * max)));
        }
      frame.push_back(plane);
    }
    c.frames.push_back(frame);
  }
  return c;
}

std::string Y4M_Bytes(const Test_Clip &c) {
  // The depth is part of the colour word only above 8 bits: 420 at 10 bits gives "420p10", mono at
  // 10 bits gives "mono10".
  std::string cs = c.colour_space == "420" && c.depth == 8 ? "420jpeg" : c.colour_space;
  if (c.depth > 8) cs += (c.colour_space == "mono" ? "" : "p") + std::to_string(c.depth);
  std::string out = "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) + " F25:1 Ip A1:1 C" + cs + "\n";
  for (const auto &frame : c.frames) {
    out += "FRAME\n";
    for (const auto &plane : frame)
      for (uint16_t v : plane) {
        // Low byte first, as the parser below puts deep samples together again.
        out.push_back(static_cast<char>(v & 0xff));
        if (c.depth > 8) out.push_back(static_cast<char>(v >> 8));
      }
  }
  return out;
}

Test_Clip Parse_Test_Y4M(const std::string &bytes) {
  Test_Clip c;
  const size_t eol = bytes.find('\n');
  if (bytes.compare(0, 10, "YUV4MPEG2 ") != 0 || eol == std::string::npos) {
    ADD_FAILURE() << "not a Y4M stream";
    return c;
  }
  std::istringstream words(bytes.substr(10, eol - 10));
  std::string w;
  while (words >> w) {
    if (w[0] == 'W') c.width = std::atoi(w.c_str() + 1);
    if (w[0] == 'H') c.height = std::atoi(w.c_str() + 1);
    if (w[0] == 'C') {
      const std::string cs = w.substr(1);
      c.colour_space = cs.compare(0, 4, "mono") == 0 ? "mono" : cs.substr(0, 3);
      // Finds where the depth digits start: index 4 in both "mono10" and "420p10". "420jpeg" has
      // no 'p' at index 3, so it gets the end of the word and thus depth 8.
      const size_t digits = cs.compare(0, 4, "mono") == 0 ? 4 : cs.size() > 3 && cs[3] == 'p' ? 4 : cs.size();
      c.depth = digits < cs.size() ? std::atoi(cs.c_str() + digits) : 8;
    }
  }
  const int planes = Test_Plane_Count(c);
  const size_t bytes_per = c.depth > 8 ? 2 : 1;
  size_t at = eol + 1;
  while (at < bytes.size()) {
    if (bytes.compare(at, 6, "FRAME\n") != 0) {
      ADD_FAILURE() << "no FRAME at " << at;
      return c;
    }
    at += 6;
    std::vector<std::vector<uint16_t>> frame;
    for (int p = 0; p < planes; ++p) {
      const size_t n = static_cast<size_t>(Test_Plane_Width(c, p)) * static_cast<size_t>(Test_Plane_Height(c, p));
      // Checked before the samples are read, so a short last plane is never read past the end of
      // the bytes.
      if (at + n * bytes_per > bytes.size()) {
        ADD_FAILURE() << "frame cut short";
        return c;
      }
      std::vector<uint16_t> plane(n);
      for (size_t i = 0; i < n; ++i) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data()) + at + i * bytes_per;
        plane[i] = static_cast<uint16_t>(bytes_per == 2 ? b[0] | (b[1] << 8) : b[0]);
      }
      at += n * bytes_per;
      frame.push_back(plane);
    }
    c.frames.push_back(frame);
  }
  return c;
}

double Test_Psnr(const Test_Clip &a, const Test_Clip &b, int plane) {
  double mse_sum = 0;
  for (size_t t = 0; t < a.frames.size(); ++t) {
    const auto &x = a.frames[t][static_cast<size_t>(plane)];
    const auto &y = b.frames[t][static_cast<size_t>(plane)];
    double squares = 0;
    for (size_t i = 0; i < x.size(); ++i) squares += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
    mse_sum += squares / static_cast<double>(x.size());
  }
  const double mse = mse_sum / static_cast<double>(a.frames.size());
  const double peak = static_cast<double>((1u << a.depth) - 1);
  return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(peak * peak / mse);
}

Process_Result Run_Clip3d(const std::vector<std::string> &args, const std::string &stdin_text, const std::string &cwd) {
  std::vector<std::string> argv = {CLIP3D_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run_Process(argv, stdin_text, cwd);
}

std::string Program_Path(const std::string &program) {
  const char *path = std::getenv("PATH");
  // getenv gives null when PATH is unset, and a string must not be built from null.
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  return "";
}

bool Have_Program(const std::string &program) { return !Program_Path(program).empty(); }

const std::string &Ffmpeg_Path() {
  // Looked up once per process; later changes to PATH have no effect here.
  static const std::string path = Program_Path("ffmpeg");
  return path;
}

Process_Result Run_Ffmpeg(std::vector<std::string> args, const std::string &dir) {
  // The program and its general options go ahead of the caller's arguments. With -y an existing
  // output is overwritten instead of asked about, and -nostdin keeps ffmpeg from reading input.
  args.insert(args.begin(), {Ffmpeg_Path(), "-nostdin", "-v", "error", "-y"});
  return Run_Process(args, "", dir);
}
