// The C interface driven for the tests.
#include "c_interface_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Any string other than the three tested here falls through to 4:4:4, so a misspelt colour space
// is not reported.
int Chroma_Of(const Test_Clip &c) {
  return c.colour_space == "mono"  ? LG_CHROMA_MONO
         : c.colour_space == "420" ? LG_CHROMA_420
         : c.colour_space == "422" ? LG_CHROMA_422
                                   : LG_CHROMA_444;
}

} // namespace

Test_Clip Edge_Clip(int side, int frames, int depth, const std::string &colour_space) {
  Test_Clip c;
  c.width = c.height = side;
  c.depth = depth;
  c.colour_space = colour_space;
  // The largest sample of the depth, for example 1023 at depth 10; depth 16 gives 65535, the most
  // a uint16_t holds.
  const uint16_t top = static_cast<uint16_t>((1u << depth) - 1);
  for (int t = 0; t < frames; ++t) {
    c.frames.emplace_back();
    for (int p = 0; p < Test_Plane_Count(c); ++p) {
      const int w = Test_Plane_Width(c, p), h = Test_Plane_Height(c, p);
      std::vector<uint16_t> plane;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Plane 0 is a checkerboard of blocks 3 wide and 5 high that moves one sample left per
          // frame: in row 0 the first edge is at x = 3 in frame 0 and at x = 2 in frame 1. The
          // other planes switch between 0 and top in a finer pattern that also changes with t.
          const bool on = p == 0 ? ((x + t) / 3 + y / 5) % 2 == 0 : ((x / 2) ^ (y + t)) % 3 == 0;
          plane.push_back(on ? top : 0);
        }
      c.frames.back().push_back(plane);
    }
  }
  return c;
}

lg_encoder_settings Settings_For(const Test_Clip &c, const C_Encoding &e) {
  lg_encoder_settings s;
  // Runs before the assignments, so that settings not named below keep the values the library
  // gives them.
  lg_encoder_settings_init(&s);
  s.width = static_cast<uint32_t>(c.width);
  s.height = static_cast<uint32_t>(c.height);
  s.depth = static_cast<uint32_t>(c.depth);
  s.chroma = Chroma_Of(c);
  s.rate = e.rate;
  s.target_psnr = e.target_psnr;
  s.threads = e.threads;
  s.file_version = e.file_version;
  s.allocation = e.allocation;
  return s;
}

// The returned picture only points into storage, which must outlive its use; another call with the
// same storage invalidates the earlier picture.
lg_picture Picture_Of(const Test_Clip &c, size_t frame, std::vector<std::vector<unsigned char>> *storage) {
  lg_picture picture{};
  storage->assign(static_cast<size_t>(Test_Plane_Count(c)), {});
  const int bytes = c.depth > 8 ? 2 : 1;
  for (int p = 0; p < Test_Plane_Count(c); ++p) {
    const std::vector<uint16_t> &plane = c.frames[frame][static_cast<size_t>(p)];
    std::vector<unsigned char> &out = (*storage)[static_cast<size_t>(p)];
    out.resize(plane.size() * static_cast<size_t>(bytes));
    if (bytes == 2)
      std::memcpy(out.data(), plane.data(), out.size());
    else
      for (size_t i = 0; i < plane.size(); ++i) out[i] = static_cast<unsigned char>(plane[i]);
    picture.plane[p] = out.data();
    // Strides count bytes, not samples: rows are packed, so a plane 5 wide at depth 10 has stride
    // 10.
    picture.stride[p] = static_cast<ptrdiff_t>(Test_Plane_Width(c, p)) * bytes;
  }
  return picture;
}

std::string C_Encode(const Test_Clip &c, const C_Encoding &e) {
  lg_encoder *encoder = nullptr;
  EXPECT_EQ(lg_encoder_create(&encoder), LG_OK);
  const lg_encoder_settings s = Settings_For(c, e);
  std::string file;
  // Copies the pending output into file at once, so nothing here relies on the encoder's buffer
  // after a later call.
  auto take = [&] {
    const uint8_t *data = nullptr;
    size_t size = 0;
    EXPECT_EQ(lg_encoder_take_output(encoder, &data, &size), LG_OK) << lg_encoder_message(encoder);
    file.append(reinterpret_cast<const char *>(data), size);
  };
  EXPECT_EQ(lg_encoder_start(encoder, &s), LG_OK) << lg_encoder_message(encoder);
  std::vector<std::vector<unsigned char>> storage;
  // One storage serves all frames, so the samples given to one push are gone when the next picture
  // is built.
  for (size_t t = 0; t < c.frames.size(); ++t) {
    const lg_picture picture = Picture_Of(c, t, &storage);
    EXPECT_EQ(lg_encoder_push_frame(encoder, &picture), LG_OK) << lg_encoder_message(encoder);
    take();
  }
  // Finishing can release more output, hence the second take before the encoder is destroyed.
  EXPECT_EQ(lg_encoder_finish(encoder), LG_OK) << lg_encoder_message(encoder);
  take();
  lg_encoder_destroy(encoder);
  return file;
}

Decoder_Handle New_Decoder() {
  lg_decoder *d = nullptr;
  EXPECT_EQ(lg_decoder_create(&d), LG_OK);
  lg_decoder_set_threads(d, 1);
  return Decoder_Handle(d);
}

// Feeds the file in one piece and marks its end, so reads start with all input present.
Decoder_Handle Decoder_For(const std::string &file) {
  Decoder_Handle d = New_Decoder();
  EXPECT_EQ(lg_decoder_feed(d.get(), file.data(), file.size()), LG_OK) << lg_decoder_message(d.get());
  EXPECT_EQ(lg_decoder_feed_end(d.get()), LG_OK) << lg_decoder_message(d.get());
  return d;
}

// The status is returned unchecked, so a test can expect a failure; out is filled in either case.
lg_status C_Read(lg_decoder *d, const Test_Clip &shape, uint64_t first, uint32_t count, double rate, Test_Frames *out,
                 lg_read_result *result) {
  const int bytes = shape.depth > 8 ? 2 : 1;
  std::vector<std::vector<std::vector<unsigned char>>> storage(count);
  std::vector<lg_picture> pictures(count);
  for (uint32_t i = 0; i < count; ++i) {
    storage[i].resize(static_cast<size_t>(Test_Plane_Count(shape)));
    for (int p = 0; p < Test_Plane_Count(shape); ++p) {
      std::vector<unsigned char> &plane = storage[i][static_cast<size_t>(p)];
      // The fill makes unwritten samples visible: they come back as 238 from one-byte planes and
      // 61166 from two-byte planes.
      plane.assign(static_cast<size_t>(Test_Plane_Width(shape, p) * Test_Plane_Height(shape, p) * bytes), 0xee);
      pictures[i].plane[p] = plane.data();
      pictures[i].stride[p] = static_cast<ptrdiff_t>(Test_Plane_Width(shape, p)) * bytes;
    }
  }
  const lg_status status = lg_decoder_read_frames(d, first, count, rate, pictures.data(), result);
  out->assign(count, {});
  for (uint32_t i = 0; i < count; ++i)
    for (const std::vector<unsigned char> &plane : storage[i]) {
      std::vector<uint16_t> samples(plane.size() / static_cast<size_t>(bytes));
      if (bytes == 2)
        std::memcpy(samples.data(), plane.data(), plane.size());
      else
        for (size_t k = 0; k < plane.size(); ++k) samples[k] = plane[k];
      (*out)[i].push_back(samples);
    }
  return status;
}
