// Pixel-format matching and sample copying between FFmpeg's pictures and clip frames.
#include "ffmpeg_pixels.h"

#include <algorithm>
#include <cstring>

#include "clip_error.h"
#include "notes.h"

namespace clip3d {

namespace {

// Samples deeper than 8 bits are copied as whole 16-bit words, so their byte order must be the
// host's. On a big-endian host 8-bit formats pass without the flag, since a single byte has no
// order.
bool Native_Order(const AVPixFmtDescriptor &d) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (d.flags & AV_PIX_FMT_FLAG_BE) != 0 || d.comp[0].depth <= 8;
#else
  return (d.flags & AV_PIX_FMT_FLAG_BE) == 0;
#endif
}

// The shifts are base-2 logarithms of the subsampling, and larger ones fall to the nearest kind:
// 4:1:1 (2, 0) gives c422 and 4:1:0 (2, 2) gives c420. A caller that needs an exact match must
// compare the shifts again, as Takes_Pixel_Format does.
Chroma Chroma_Of_Shifts(int log2_w, int log2_h) {
  if (log2_w >= 1 && log2_h >= 1) return Chroma::c420;
  if (log2_w >= 1) return Chroma::c422;
  return Chroma::c444; // 4:4:0 keeps its rows as 4:4:4
}

} // namespace

// Finds the format by building FFmpeg's name for it: c420 at 10 bits is "yuv420p10le", at 8 bits
// plain "yuv420p". A depth FFmpeg has no name for, such as 11, gives AV_PIX_FMT_NONE, which
// Conversion_Target takes as a cue to try the next depth.
AVPixelFormat Planar_Pixel_Format(Chroma chroma, int depth) {
  std::string name = chroma == Chroma::mono ? "gray" : std::string("yuv") + (chroma == Chroma::c420   ? "420p"
                                                                             : chroma == Chroma::c422 ? "422p"
                                                                                                      : "444p");
  if (depth > 8) name += std::to_string(depth) + "le";
  const AVPixelFormat found = av_get_pix_fmt(name.c_str());
  if (found == AV_PIX_FMT_NONE) return AV_PIX_FMT_NONE;
  Video_Format check;
  return Takes_Pixel_Format(found, &check) ? found : AV_PIX_FMT_NONE;
}

// Accepts a format only if Frame_From_Picture can copy its rows with no rearranging. `f` gets its
// chroma and depth on success alone; a refusal leaves it untouched.
bool Takes_Pixel_Format(AVPixelFormat pixels, Video_Format *f) {
  const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(pixels);
  if (d == nullptr) return false;
  const uint64_t refused = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                           AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_FLOAT |
                           AV_PIX_FMT_FLAG_BAYER;
  if ((d->flags & refused) != 0 || !Native_Order(*d)) return false;
  if (d->nb_components != 1 && d->nb_components != 3) return false;
  const int depth = d->comp[0].depth;
  if (depth < 8 || depth > 16) return false;
  const int step = depth > 8 ? 2 : 1;
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor &comp = d->comp[c];
    // Each component must fill a plane of its own, with samples adjacent and held in the low bits.
    // NV12 fails here because its U and V share plane 1, which makes their step 2 instead of 1.
    if (comp.plane != c || comp.step != step || comp.offset != 0 || comp.shift != 0 || comp.depth != depth) return false;
  }
  Chroma chroma = Chroma::mono;
  if (d->nb_components == 3) {
    chroma = Chroma_Of_Shifts(d->log2_chroma_w, d->log2_chroma_h);
    // Undoes the rounding of Chroma_Of_Shifts: 4:1:1 came back as c422 but has a width shift of 2,
    // not 1, and 4:4:0 came back as c444 but has a height shift of 1, so both are refused.
    const int want_w = chroma == Chroma::c444 ? 0 : 1, want_h = chroma == Chroma::c420 ? 1 : 0;
    if (d->log2_chroma_w != want_w || d->log2_chroma_h != want_h) return false;
  }
  f->chroma = chroma;
  f->depth = depth;
  return true;
}

// Chooses the planar format to convert a picture to: as deep as its deepest component and with its
// chroma, or 4:4:4 for RGB and for formats FFmpeg cannot describe.
AVPixelFormat Conversion_Target(AVPixelFormat pixels, Video_Format *f) {
  const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(pixels);
  int depth = 8;
  Chroma chroma = Chroma::c444;
  if (d != nullptr) {
    for (int c = 0; c < d->nb_components; ++c) depth = std::max(depth, static_cast<int>(d->comp[c].depth));
    // Alpha is not counted as colour, so gray with alpha (two components) still becomes mono.
    const int colour_components = d->nb_components - ((d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0);
    if (d->flags & AV_PIX_FMT_FLAG_PAL) depth = 8; // one index, three 8-bit colours: stays 4:4:4
    else if (colour_components <= 1) chroma = Chroma::mono;
    else if ((d->flags & AV_PIX_FMT_FLAG_RGB) == 0) chroma = Chroma_Of_Shifts(d->log2_chroma_w, d->log2_chroma_h);
  }
  // The search starts no higher than 16 bits, the deepest Takes_Pixel_Format accepts, and climbs
  // over missing depths: 11 bits ends at 12.
  depth = std::min(depth, 16);
  for (;; ++depth) {
    const AVPixelFormat target = Planar_Pixel_Format(chroma, depth);
    if (target != AV_PIX_FMT_NONE) {
      f->chroma = chroma;
      f->depth = depth;
      return target;
    }
  }
}

// Of formats with the same chroma, picks the shallowest that loses no bits: for a 10-bit frame
// offered 8, 12 and 10 bits, the 10. The list ends at AV_PIX_FMT_NONE; a null list or no match
// returns that value.
AVPixelFormat Smallest_Holding(const AVPixelFormat *offered, const Video_Format &f) {
  AVPixelFormat best = AV_PIX_FMT_NONE;
  // One more than the deepest format accepted, so the first match always wins over it.
  int best_depth = 17;
  for (const AVPixelFormat *p = offered; p != nullptr && *p != AV_PIX_FMT_NONE; ++p) {
    Video_Format taken;
    if (Takes_Pixel_Format(*p, &taken) && taken.chroma == f.chroma && taken.depth >= f.depth &&
        taken.depth < best_depth) {
      best = *p;
      best_depth = taken.depth;
    }
  }
  return best;
}

// The picture must be in the format that `f` describes, as no conversion happens here. A frame
// whose planes already have the right sizes is overwritten in place, so a caller that passes the
// same one again avoids a new allocation.
void Frame_From_Picture(const AVFrame &picture, const Video_Format &f, Frame *frame) {
  bool shaped = frame->planes.size() == static_cast<size_t>(f.planes());
  for (int p = 0; shaped && p < f.planes(); ++p) shaped = frame->planes[static_cast<size_t>(p)].size() == f.plane_samples(p);
  if (!shaped) *frame = Blank_Frame(f);
  const uint16_t top = static_cast<uint16_t>(f.max_value());
  for (int p = 0; p < f.planes(); ++p) {
    const int w = f.plane_width(p), h = f.plane_height(p);
    uint16_t *out = frame->planes[static_cast<size_t>(p)].data();
    for (int y = 0; y < h; ++y, out += w) {
      // Picture rows lie linesize bytes apart, which may include padding, while the frame's rows
      // are packed; hence the two advance separately.
      const uint8_t *row = picture.data[p] + static_cast<ptrdiff_t>(y) * picture.linesize[p];
      if (f.depth > 8) {
        std::memcpy(out, row, static_cast<size_t>(w) * 2);
        // A 16-bit word can hold more than a shallower depth allows, for example 1023 at 10 bits,
        // so stray values are clipped. At 16 bits nothing can exceed the range.
        if (f.depth < 16)
          for (int x = 0; x < w; ++x) out[x] = std::min(out[x], top);
      } else {
        for (int x = 0; x < w; ++x) out[x] = row[x];
      }
    }
  }
}

// `container_bits` sets the width of the samples written, apart from the clip's own depth. Values
// are not scaled: 1023 from a 10-bit clip stays 1023 in a 12-bit container. The picture's buffers
// must already exist at the size of `f`.
void Picture_From_Frame(const Frame &frame, const Video_Format &f, int container_bits, AVFrame *picture) {
  const uint16_t top = static_cast<uint16_t>(f.max_value());
  for (int p = 0; p < f.planes(); ++p) {
    const int w = f.plane_width(p), h = f.plane_height(p);
    const uint16_t *in = frame.planes[static_cast<size_t>(p)].data();
    for (int y = 0; y < h; ++y, in += w) {
      uint8_t *row = picture->data[p] + static_cast<ptrdiff_t>(y) * picture->linesize[p];
      if (container_bits > 8) {
        uint16_t *out = reinterpret_cast<uint16_t *>(row);
        for (int x = 0; x < w; ++x) out[x] = std::min(in[x], top);
      } else {
        // Clipped before the narrowing cast, which would otherwise wrap 256 to 0.
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(std::min(in[x], top));
      }
    }
  }
}

void Set_Ffmpeg_Log_Level() { av_log_set_level(Verbosity() == Talk::verbose ? AV_LOG_INFO : AV_LOG_QUIET); }

std::string Ffmpeg_Text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Sets fields that the encoder reads when it is opened, so this must run before avcodec_open2, for
// instance from Open_Encoder's `adjust`.
void Metadata_To_Codec(const Stream_Metadata &m, AVCodecContext *codec) {
  codec->chroma_sample_location = static_cast<AVChromaLocation>(m.siting);
  codec->color_range = m.range == Colour_Range::full      ? AVCOL_RANGE_JPEG
                       : m.range == Colour_Range::limited ? AVCOL_RANGE_MPEG
                                                          : AVCOL_RANGE_UNSPECIFIED;
  if (m.aspect_num != 0 && m.aspect_den != 0)
    codec->sample_aspect_ratio = AVRational{static_cast<int>(m.aspect_num), static_cast<int>(m.aspect_den)};
  // Indexed by the numeric value of Interlacing, so the table must follow that enum's order;
  // values of 5 and up fall back to entry 0, unknown.
  static const AVFieldOrder orders[] = {AV_FIELD_UNKNOWN, AV_FIELD_PROGRESSIVE, AV_FIELD_TT, AV_FIELD_BB, AV_FIELD_UNKNOWN};
  codec->field_order = orders[static_cast<int>(m.interlacing) < 5 ? static_cast<int>(m.interlacing) : 0];
}

Stream_Metadata Metadata_From_Codec(const AVCodecParameters &codec) {
  Stream_Metadata m;
  // The siting is cast by number, so only locations within FFmpeg's known range are taken; others
  // keep the default.
  if (codec.chroma_location > AVCHROMA_LOC_UNSPECIFIED && codec.chroma_location <= AVCHROMA_LOC_BOTTOM)
    m.siting = static_cast<Chroma_Siting>(codec.chroma_location);
  m.range = codec.color_range == AVCOL_RANGE_JPEG   ? Colour_Range::full
            : codec.color_range == AVCOL_RANGE_MPEG ? Colour_Range::limited
                                                    : Colour_Range::unknown;
  if (codec.sample_aspect_ratio.num > 0 && codec.sample_aspect_ratio.den > 0) {
    m.aspect_num = static_cast<uint32_t>(codec.sample_aspect_ratio.num);
    m.aspect_den = static_cast<uint32_t>(codec.sample_aspect_ratio.den);
  }
  switch (codec.field_order) {
  case AV_FIELD_PROGRESSIVE: m.interlacing = Interlacing::progressive; break;
  // The first letter is the field coded first, the second the one shown first. Only the coded
  // order is kept, so TT and TB become the same value.
  case AV_FIELD_TT:
  case AV_FIELD_TB: m.interlacing = Interlacing::top_first; break;
  case AV_FIELD_BB:
  case AV_FIELD_BT: m.interlacing = Interlacing::bottom_first; break;
  default: break;
  }
  return m;
}

// Size and format must be set before av_frame_get_buffer, which works out the planes from them.
// Alignment 0 lets FFmpeg choose, so rows may be padded.
Picture_Ptr New_Picture(int width, int height, AVPixelFormat pixels, const std::string &name) {
  Picture_Ptr picture(av_frame_alloc());
  if (!picture) throw File_Error(name, "out of memory for a picture");
  picture->width = width;
  picture->height = height;
  picture->format = pixels;
  const int status = av_frame_get_buffer(picture.get(), 0);
  if (status < 0) throw File_Error(name, "cannot make a picture: " + Ffmpeg_Text(status));
  return picture;
}

} // namespace clip3d

namespace clip3d {

// `adjust` runs after the common settings and before the encoder is opened, so it can override any
// of them, the single thread included. An empty function is skipped.
Codec_Ptr Open_Encoder(AVCodecID id, const Video_Format &f, AVPixelFormat pixels, const std::string &name,
                       const std::function<void(AVCodecContext &)> &adjust) {
  const AVCodec *codec = avcodec_find_encoder(id);
  if (codec == nullptr) throw File_Error(name, std::string("this FFmpeg has no ") + avcodec_get_name(id) + " encoder");
  Codec_Ptr encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw File_Error(name, "out of memory");
  encoder->width = f.width;
  encoder->height = f.height;
  encoder->pix_fmt = pixels;
  // The time base is the inverse of the frame rate, so timestamps count frames: at 30000/1001
  // frames per second one tick is 1001/30000 s.
  encoder->time_base = AVRational{static_cast<int>(f.rate_den), static_cast<int>(f.rate_num)};
  encoder->framerate = AVRational{static_cast<int>(f.rate_num), static_cast<int>(f.rate_den)};
  encoder->thread_count = 1;
  if (adjust) adjust(*encoder);
  const int status = avcodec_open2(encoder.get(), codec, nullptr);
  if (status < 0)
    throw File_Error(name, std::string("cannot open the ") + avcodec_get_name(id) + " encoder: " + Ffmpeg_Text(status));
  return encoder;
}

} // namespace clip3d
