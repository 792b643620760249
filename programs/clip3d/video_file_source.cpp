// Demuxing, decoding and (where needed) converting with libavformat, libavcodec and libswscale.
#include "video_file_source.h"

#include <cstdio>

#include "clip_error.h"
#include "ffmpeg_pixels.h"

namespace clip3d {

namespace {

struct Input_Free {
  void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};

// Demuxers whose frame rate is their own default, not the file's: image sequences.
bool Rate_Is_Invented(const AVInputFormat &demuxer) {
  const std::string name = demuxer.name;
  return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

} // namespace

struct Video_File_Source::State {
  std::string name;
  std::unique_ptr<AVFormatContext, Input_Free> input;
  Codec_Ptr decoder;
  int stream = -1;
  Packet_Ptr packet{av_packet_alloc()};
  Picture_Ptr picture{av_frame_alloc()};
  bool have_picture = false; // `picture` holds a decoded frame not yet handed out
  bool draining = false, finished = false;
  long frames_out = 0;
  AVPixelFormat pixels = AV_PIX_FMT_NONE; // of the decoded pictures
  Scaler_Ptr scaler;                      // when they are converted
  Picture_Ptr converted;
  Video_Format format;
  Stream_Metadata metadata;
  std::string conversion;

  [[noreturn]] void fail(const std::string &what, int code) const {
    throw File_Error(name, what + ": " + Ffmpeg_Text(code));
  }

  // Decodes into `picture`; false at the end of the stream.
  bool decode() {
    for (;;) {
      int status = avcodec_receive_frame(decoder.get(), picture.get());
      if (status == 0) return true;
      if (status == AVERROR_EOF) return false;
      if (status != AVERROR(EAGAIN)) fail("cannot decode frame " + std::to_string(frames_out + 1), status);
      if (draining) return false;
      status = av_read_frame(input.get(), packet.get());
      if (status == AVERROR_EOF) {
        draining = true;
        status = avcodec_send_packet(decoder.get(), nullptr);
        if (status < 0 && status != AVERROR_EOF) fail("cannot finish decoding", status);
        continue;
      }
      if (status < 0) fail("cannot read", status);
      if (packet->stream_index == stream) {
        status = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (status < 0 && status != AVERROR(EAGAIN)) fail("cannot decode frame " + std::to_string(frames_out + 1), status);
      } else {
        av_packet_unref(packet.get());
      }
    }
  }
};

Video_File_Source::Video_File_Source(const std::string &path, long first_number) : state_(std::make_unique<State>()) {
  State &s = *state_;
  s.name = path;
  Log_Ffmpeg_Errors_Only();
  if (!s.packet || !s.picture) throw File_Error(path, "out of memory");
  AVFormatContext *opened = nullptr;
  AVDictionary *options = nullptr;
  av_dict_set_int(&options, "start_number", first_number, 0); // only image sequences read it
  int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) s.fail("cannot open as a video file", status);
  s.input.reset(opened);
  status = avformat_find_stream_info(opened, nullptr);
  if (status < 0) s.fail("cannot read the stream information", status);
  const AVCodec *codec = nullptr;
  s.stream = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (s.stream < 0 || codec == nullptr) throw File_Error(path, "holds no video stream that can be decoded");
  const AVStream &stream = *opened->streams[s.stream];
  s.decoder.reset(avcodec_alloc_context3(codec));
  if (!s.decoder) throw File_Error(path, "out of memory");
  status = avcodec_parameters_to_context(s.decoder.get(), stream.codecpar);
  if (status < 0) s.fail("cannot set up the decoder", status);
  s.decoder->thread_count = 1; // the same frames on any machine, and no threads of FFmpeg's own under the sanitizers
  status = avcodec_open2(s.decoder.get(), codec, nullptr);
  if (status < 0) s.fail("cannot open the decoder", status);

  s.metadata = Metadata_From_Codec(*stream.codecpar);
  const AVRational rate = av_guess_frame_rate(opened, opened->streams[s.stream], nullptr);
  if (!Rate_Is_Invented(*opened->iformat) && rate.num > 0 && rate.den > 0) {
    s.metadata.rate_num = static_cast<uint32_t>(rate.num);
    s.metadata.rate_den = static_cast<uint32_t>(rate.den);
  }
  const AVRational aspect = av_guess_sample_aspect_ratio(opened, opened->streams[s.stream], nullptr);
  if (aspect.num > 0 && aspect.den > 0) {
    s.metadata.aspect_num = static_cast<uint32_t>(aspect.num);
    s.metadata.aspect_den = static_cast<uint32_t>(aspect.den);
  }

  if (!s.decode()) throw File_Error(path, "holds no frames");
  s.have_picture = true;
  s.pixels = static_cast<AVPixelFormat>(s.picture->format);
  if (s.pixels == AV_PIX_FMT_YUVJ420P || s.pixels == AV_PIX_FMT_YUVJ422P || s.pixels == AV_PIX_FMT_YUVJ444P ||
      s.pixels == AV_PIX_FMT_YUVJ411P || s.pixels == AV_PIX_FMT_YUVJ440P)
    s.metadata.range = Colour_Range::full;
  if (s.metadata.interlacing == Interlacing::unknown && s.picture->interlaced_frame)
    s.metadata.interlacing = s.picture->top_field_first ? Interlacing::top_first : Interlacing::bottom_first;
  s.format.width = s.picture->width;
  s.format.height = s.picture->height;
  Check_Format(s.format, path);
  if (!Takes_Pixel_Format(s.pixels, &s.format)) {
    const AVPixelFormat target = Conversion_Target(s.pixels, &s.format);
    const char *from = av_get_pix_fmt_name(s.pixels);
    s.conversion = std::string(from ? from : "an unknown pixel format") + " to " + av_get_pix_fmt_name(target);
    s.scaler.reset(sws_getContext(s.format.width, s.format.height, s.pixels, s.format.width, s.format.height, target,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!s.scaler) throw File_Error(path, "cannot convert " + s.conversion);
    // RGB becomes limited-range YUV as video usually is; YUV and gray keep their range.
    const AVPixFmtDescriptor *from_desc = av_pix_fmt_desc_get(s.pixels);
    const bool from_rgb = from_desc != nullptr && (from_desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const int *matrix = sws_getCoefficients(SWS_CS_ITU601);
    const int full = s.metadata.range == Colour_Range::full ? 1 : 0;
    if (from_rgb) s.metadata.range = Colour_Range::limited;
    sws_setColorspaceDetails(s.scaler.get(), matrix, from_rgb ? 1 : full, matrix, from_rgb ? 0 : full, 0, 1 << 16, 1 << 16);
    s.converted = New_Picture(s.format.width, s.format.height, target, path);
    std::fprintf(stderr, "clip3d: note: %s: converting %s (clip3d codes gray and planar YUV pictures)\n", path.c_str(),
                 s.conversion.c_str());
  }
  if (s.metadata.has_frame_rate()) {
    s.format.rate_num = s.metadata.rate_num;
    s.format.rate_den = s.metadata.rate_den;
  }
  Check_Format(s.format, path);
}

Video_File_Source::~Video_File_Source() = default;

const Video_Format &Video_File_Source::format() const { return state_->format; }

Stream_Metadata Video_File_Source::metadata() const { return state_->metadata; }

const std::string &Video_File_Source::conversion() const { return state_->conversion; }

long Video_File_Source::total_frames() const {
  const int64_t n = state_->input->streams[state_->stream]->nb_frames;
  return n > 0 ? static_cast<long>(n) : -1;
}

bool Video_File_Source::next(Frame &frame) {
  State &s = *state_;
  if (s.finished) return false;
  if (!s.have_picture && !s.decode()) {
    s.finished = true;
    return false;
  }
  s.have_picture = false;
  const AVFrame &p = *s.picture;
  const std::string which = "frame " + std::to_string(s.frames_out + 1);
  if (p.width != s.format.width || p.height != s.format.height || p.format != s.pixels)
    throw File_Error(s.name, which + " is " + std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
                                 av_get_pix_fmt_name(static_cast<AVPixelFormat>(p.format)) + ", the first frame " +
                                 std::to_string(s.format.width) + "x" + std::to_string(s.format.height) + " " +
                                 av_get_pix_fmt_name(s.pixels));
  if (s.scaler) {
    const int status = av_frame_make_writable(s.converted.get());
    if (status < 0) s.fail("cannot convert " + which, status);
    sws_scale(s.scaler.get(), p.data, p.linesize, 0, p.height, s.converted->data, s.converted->linesize);
    Frame_From_Picture(*s.converted, s.format, &frame);
  } else {
    Frame_From_Picture(p, s.format, &frame);
  }
  av_frame_unref(s.picture.get());
  ++s.frames_out;
  return true;
}

} // namespace clip3d
