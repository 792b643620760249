// The C interface: version, status texts, settings defaults, buffers, frame comparison, and what the
// other interface files share.
#include "c_interface_support.h"

#include <cmath>
#include <cstdlib>

#include "clip_layout.h"
#include "clip_quality.h"

using namespace lossy_gray::detail;
using namespace lg_clip;

namespace lossy_gray::detail::lg_c {

// Converts between the C interface's plain structs and the library's own types, and implements the
// C functions that need no handle. A picture passes through Format_Of, Input_Of and Frame_From,
// which check it and widen its samples to 16 bits; Frame_To writes samples back, and Give hands
// finished bytes to a C caller. Helpers that find bad input throw Invalid, so they belong inside
// Guarded, which returns a status. lg_plane_size and lg_psnr check their arguments themselves and
// return the status directly.
Clip_Limits Limits_Of(const lg_limits *given) {
  const lg_limits l = Settings_Of(given, lg_limits_init);
  Clip_Limits limits;
  limits.max_samples = l.max_samples;
  limits.max_memory = l.max_memory;
  limits.max_frames = l.max_frames;
  return limits;
}

Clip_Format Format_Of(uint32_t width, uint32_t height, uint32_t depth, int32_t chroma, uint32_t fps_num, uint32_t fps_den) {
  // Checked before the cast to Chroma below, so the enum never receives a number outside the
  // layouts.
  if (chroma < LG_CHROMA_MONO || chroma > LG_CHROMA_444) throw Invalid("chroma layout " + std::to_string(chroma) + " is not one of lg_chroma");
  // Compared while still unsigned: a width of 4294967295 cast to int first would become -1 and
  // pass an upper bound.
  if (width > static_cast<uint32_t>(max_frame_side) || height > static_cast<uint32_t>(max_frame_side) || depth > 16)
    throw Invalid("frame size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1x1 to 8192x8192" +
                  (depth > 16 ? " or depth above 16" : ""));
  Clip_Format f;
  f.width = static_cast<int>(width);
  f.height = static_cast<int>(height);
  f.depth = static_cast<int>(depth);
  f.chroma = static_cast<Chroma>(chroma);
  f.rate_num = fps_num;
  f.rate_den = fps_den;
  // Judges the remaining rules on the assembled format; an empty string means it found no problem.
  const std::string problem = Format_Problem(f);
  if (!problem.empty()) throw Invalid(problem);
  return f;
}

// Copies pointers and strides, not samples, so the caller's planes must stay in place while the
// result is used. Unused planes are carried over as they are.
lg_input_picture Input_Of(const lg_picture &picture) {
  lg_input_picture input;
  for (int p = 0; p < 3; ++p) {
    input.plane[p] = picture.plane[p];
    input.stride[p] = picture.stride[p];
  }
  return input;
}

Frame Frame_From(const Clip_Format &f, const lg_input_picture &picture) {
  Frame frame;
  frame.planes.resize(static_cast<size_t>(f.planes()));
  const unsigned max = f.max_value();
  for (int p = 0; p < f.planes(); ++p) {
    const int w = f.plane_width(p), h = f.plane_height(p);
    const auto *base = static_cast<const unsigned char *>(picture.plane[p]);
    // Looks just at planes the format has, so a mono picture may leave the other two null.
    if (base == nullptr) throw Invalid(std::string("plane ") + Plane_Name(f, p) + " of the picture is missing");
    std::vector<uint16_t> &out = frame.planes[static_cast<size_t>(p)];
    out.resize(f.plane_samples(p));
    uint16_t *o = out.data();
    for (int y = 0; y < h; ++y) {
      // Strides count bytes, not samples, so rows may carry padding. The row number is widened
      // first to keep the product out of int.
      const unsigned char *row = base + static_cast<ptrdiff_t>(y) * picture.stride[p];
      if (f.depth == 8) {
        // No range check is needed, as a byte cannot exceed the 8-bit maximum of 255.
        for (int x = 0; x < w; ++x) *o++ = row[x];
      } else {
        // Samples are 2 bytes in native order. Copying bytes also works for a row that does not
        // start on a 2-byte boundary, where reading through a uint16_t pointer would not be
        // allowed.
        std::memcpy(o, row, static_cast<size_t>(w) * 2);
        // Unused high bits must be zero: at depth 10 the maximum is 1023, so a sample of 1024 is
        // refused with its position.
        for (int x = 0; x < w; ++x)
          if (o[x] > max)
            throw Invalid("sample " + std::to_string(o[x]) + " at plane " + Plane_Name(f, p) + " (" + std::to_string(x) +
                          ", " + std::to_string(y) + ") is above the " + std::to_string(f.depth) + "-bit maximum " +
                          std::to_string(max));
        o += w;
      }
    }
  }
  return frame;
}

// The reverse of Frame_From. The frame must already have the planes and sizes of the format, since
// nothing here compares them.
void Frame_To(const Clip_Format &f, const Frame &frame, const lg_picture &picture) {
  for (int p = 0; p < f.planes(); ++p) {
    const int w = f.plane_width(p), h = f.plane_height(p);
    auto *base = static_cast<unsigned char *>(picture.plane[p]);
    if (base == nullptr) throw Invalid(std::string("plane ") + Plane_Name(f, p) + " of the picture is missing");
    const uint16_t *in = frame.planes[static_cast<size_t>(p)].data();
    // The source is packed, so it advances by w samples per row, while the target steps by its
    // stride; padding bytes in the target are left untouched.
    for (int y = 0; y < h; ++y, in += w) {
      unsigned char *row = base + static_cast<ptrdiff_t>(y) * picture.stride[p];
      if (f.depth == 8)
        for (int x = 0; x < w; ++x) row[x] = static_cast<unsigned char>(in[x]);
      else
        std::memcpy(row, in, static_cast<size_t>(w) * 2);
    }
  }
}

lg_status Give(std::string bytes, lg_buffer *out) {
  // An empty result still asks for one byte, because malloc(0) may return null and would look like
  // lack of memory. The memory must come from malloc, as lg_buffer_free releases it with free.
  out->data = static_cast<uint8_t *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (out->data == nullptr) return LG_ERROR_OUT_OF_MEMORY;
  std::memcpy(out->data, bytes.data(), bytes.size());
  out->size = bytes.size();
  return LG_OK;
}

} // namespace lossy_gray::detail::lg_c

extern "C" {

unsigned lg_version(void) { return LG_VERSION; }

// Spelled from the header's numbers, so that the two cannot drift apart.
#define LG_TEXT(x) #x
// The extra level matters: arguments are expanded here before LG_TEXT quotes them. Numbers 1, 2
// and 3 give "1.2.3", where LG_TEXT applied directly would quote the macro names. The pieces join
// into one string constant, which callers must not free.
#define LG_VERSION_TEXT(a, b, c) LG_TEXT(a) "." LG_TEXT(b) "." LG_TEXT(c)
const char *lg_version_string(void) { return LG_VERSION_TEXT(LG_VERSION_MAJOR, LG_VERSION_MINOR, LG_VERSION_PATCH); }

const char *lg_status_text(lg_status status) {
  switch (status) {
  case LG_OK: return "ok";
  case LG_ERROR_INVALID_ARGUMENT: return "invalid argument";
  case LG_ERROR_CORRUPT: return "corrupt or damaged data";
  case LG_ERROR_NEED_MORE_DATA: return "more data needed";
  case LG_ERROR_LIMIT: return "a limit exceeded";
  case LG_ERROR_OUT_OF_MEMORY: return "out of memory";
  case LG_ERROR_UNSUPPORTED: return "unsupported version or feature";
  }
  // Reached by numbers outside the list, so the result is never null and can go straight into a
  // string.
  return "unknown status";
}

void lg_buffer_free(lg_buffer *buffer) {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  // Clearing the pointer makes a second call on the same buffer harmless, as free ignores null.
  buffer->data = nullptr;
  buffer->size = 0;
}

void lg_limits_init(lg_limits *limits) {
  if (limits == nullptr) return;
  *limits = lg_limits();
  // Comes after the assignment above, which would reset it.
  limits->size = sizeof *limits;
}

lg_status lg_plane_size(uint32_t width, uint32_t height, int32_t chroma, int plane, uint32_t *plane_width,
                        uint32_t *plane_height) {
  // Mono has plane 0 alone, other layouts 0 to 2. On refusal the two results are left unwritten.
  if (chroma < LG_CHROMA_MONO || chroma > LG_CHROMA_444 || plane < 0 || plane > (chroma == LG_CHROMA_MONO ? 0 : 2) ||
      plane_width == nullptr || plane_height == nullptr)
    return LG_ERROR_INVALID_ARGUMENT;
  Clip_Format f;
  // Keeps the casts to int from going negative: 4294967295 becomes 1073741824. Oversized frames
  // are thus not refused here, and the answer is that of the clamped size.
  f.width = static_cast<int>(std::min<uint32_t>(width, 1u << 30));
  f.height = static_cast<int>(std::min<uint32_t>(height, 1u << 30));
  f.chroma = static_cast<Chroma>(chroma);
  *plane_width = static_cast<uint32_t>(f.plane_width(plane));
  *plane_height = static_cast<uint32_t>(f.plane_height(plane));
  return LG_OK;
}

lg_status lg_psnr(const double *squared_errors, size_t frames, uint64_t frame_samples, double peak, int32_t summary,
                  double *psnr) {
  // Written as !(peak > 0) so that NaN is refused too. The range check on summary lets the choice
  // below treat whatever is left as the worst frame.
  if (squared_errors == nullptr || frames == 0 || frame_samples == 0 || !(peak > 0) || std::isinf(peak) ||
      psnr == nullptr || summary < LG_PSNR_OF_MEAN || summary > LG_PSNR_WORST)
    return LG_ERROR_INVALID_ARGUMENT;
  // Zero is accepted, since a frame may match exactly; negative, NaN and infinite sums are refused
  // before any result is written.
  for (size_t i = 0; i < frames; ++i)
    if (!(squared_errors[i] >= 0) || std::isinf(squared_errors[i])) return LG_ERROR_INVALID_ARGUMENT;
  *psnr = Frames_Psnr(squared_errors, frames, static_cast<double>(frame_samples), peak,
                      summary == LG_PSNR_OF_MEAN ? Psnr_Summary::of_mean
                      : summary == LG_PSNR_MEAN  ? Psnr_Summary::mean
                                                 : Psnr_Summary::worst);
  return LG_OK;
}

lg_status lg_frame_mse(uint32_t width, uint32_t height, uint32_t depth, int32_t chroma, const lg_picture *a,
                       const lg_picture *b, double mse[3]) {
  // Needed by Guarded but dropped on return: the caller sees the status alone.
  std::string message;
  return lg_c::Guarded(&message, [&] {
    if (a == nullptr || b == nullptr || mse == nullptr) throw Invalid("a picture or the result is missing");
    // A comparison has no frame rate, so 1/1 fills the place that Format_Of requires.
    const Clip_Format f = lg_c::Format_Of(width, height, depth, chroma, 1, 1);
    // Both pictures are converted in full first, so a bad sample in either one fails the call
    // before mse is written.
    const Frame fa = lg_c::Frame_From(f, lg_c::Input_Of(*a)), fb = lg_c::Frame_From(f, lg_c::Input_Of(*b));
    for (int p = 0; p < f.planes(); ++p) {
      const size_t i = static_cast<size_t>(p);
      // A mean per plane: a squared error of 200 over 100 samples gives 2. Mono sets mse[0] and
      // leaves the other two as they were.
      mse[p] = Squared_Error(fa.planes[i].data(), fb.planes[i].data(), fa.planes[i].size()) /
               static_cast<double>(fa.planes[i].size());
    }
  });
}

} // extern "C"
