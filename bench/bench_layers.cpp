// Layered records (clip file version 3) against fresh encodes, on a real 8-bit 4:2:0 Y4M clip: the clip
// coded once at RATE in layers, read at rates from RATE down to RATE / 64, each beside a fresh
// shared-rule encode at that rate; the PSNR of each (of the mean MSE over the frames, FFmpeg's
// "average"), the bytes each read takes, and the sizes of the layered and version 2 files.
// Usage: bench_layers CLIP.y4m RATE [FRAMES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_y4m.h"
#include "clip_decoder.h"
#include "clip_encoder.h"
#include "clip_psnr_target.h"
#include "clip_quality.h"

using namespace lossy_gray::detail::lg_clip;

namespace {

std::string Encoded(const Clip_Format &f, const std::vector<Frame> &frames, float rate, int version) {
  Clip_Encoder_Settings s;
  s.format = f;
  s.coding.rate = rate;
  s.version = version;
  s.threads = 1;
  Clip_Encoder encoder(s);
  for (const Frame &frame : frames) encoder.push(frame);
  encoder.finish();
  return encoder.take_output();
}

struct Read {
  double psnr = 0;
  uint64_t bytes = 0; // the groups' bytes the read takes (layer or stream bytes)
};

Read Read_At(const Clip_Format &f, const std::vector<Frame> &frames, const std::string &file, double rate) {
  Clip_Decoder d;
  d.set_threads(1);
  d.feed(reinterpret_cast<const unsigned char *>(file.data()), file.size());
  d.end();
  std::vector<double> errors(frames.size());
  d.read(0, static_cast<uint32_t>(frames.size()), rate, [&](uint64_t t, const Frame &decoded) {
    for (int p = 0; p < f.planes(); ++p) {
      const std::vector<uint16_t> &a = frames[t].planes[static_cast<size_t>(p)];
      errors[t] += Squared_Error(a.data(), decoded.planes[static_cast<size_t>(p)].data(), a.size());
    }
  });
  Read r;
  r.psnr = Psnr_Of(f, errors, Psnr_Kind::clip);
  const float asked = static_cast<float>(rate);
  for (const Group_Entry &e : d.reader().groups())
    r.bytes += e.layered() ? Layer_Bytes_At(f, e.frames, Size_Of(e), asked) : e.stream_bytes();
  return r;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_layers CLIP.y4m RATE [FRAMES]\n");
    return 2;
  }
  Clip_Format f;
  std::vector<Frame> frames;
  if (!Read_Y4M(argv[1], &f, &frames)) {
    std::fprintf(stderr, "bench_layers: %s is not an 8-bit 4:2:0 Y4M file\n", argv[1]);
    return 1;
  }
  if (argc > 3 && static_cast<size_t>(std::atoi(argv[3])) < frames.size()) frames.resize(static_cast<size_t>(std::atoi(argv[3])));
  const float rate = static_cast<float>(std::atof(argv[2]));
  const std::string layered = Encoded(f, frames, rate, 3), plain = Encoded(f, frames, rate, 2);
  Clip_Decoder d;
  d.feed(reinterpret_cast<const unsigned char *>(layered.data()), layered.size());
  uint64_t heads = 0, layers = 0, groups = 0;
  for (const Group_Entry &e : d.reader().groups()) {
    heads += e.head_bytes;
    layers += e.layers.size();
    ++groups;
  }
  std::printf("%s: %dx%d, %zu frames, %llu groups at %g bits per luma pixel\n", argv[1], f.width, f.height,
              frames.size(), static_cast<unsigned long long>(groups), static_cast<double>(rate));
  std::printf("version 3: %zu bytes, version 2: %zu bytes (%+.3f%%); %.1f layers and %.0f record head bytes per group\n",
              layered.size(), plain.size(), 100.0 * (static_cast<double>(layered.size()) / static_cast<double>(plain.size()) - 1),
              static_cast<double>(layers) / static_cast<double>(groups), static_cast<double>(heads) / static_cast<double>(groups));
  std::printf("%10s %12s %12s %8s %12s %12s\n", "rate", "layered dB", "fresh dB", "diff", "layered B", "fresh B");
  double worst = 1e9;
  for (int k = 0; k <= 12; ++k) {
    const double r = static_cast<double>(static_cast<float>(rate * std::pow(2.0, -k / 2.0)));
    const Read from_layers = Read_At(f, frames, layered, r);
    const std::string fresh_file = Encoded(f, frames, static_cast<float>(r), 2);
    const Read fresh = Read_At(f, frames, fresh_file, r);
    const double diff = from_layers.psnr - fresh.psnr;
    worst = std::min(worst, diff);
    std::printf("%10.5f %12.3f %12.3f %+8.3f %12llu %12llu\n", r, from_layers.psnr, fresh.psnr, diff,
                static_cast<unsigned long long>(from_layers.bytes), static_cast<unsigned long long>(fresh.bytes));
    std::fflush(stdout);
  }
  std::printf("worst: %+.3f dB\n", worst);
  return 0;
}
