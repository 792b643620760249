// Demuxing, decoding and (where needed) converting with libavformat, libavcodec and libswscale; the
// timestamps of the decoded frames go through the constant-rate conversion as ffmpeg computes them.
#include "video_file_source.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clip_error.h"
#include "constant_rate.h"
#include "ffmpeg_pixels.h"
#include "notes.h"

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

// FFmpeg 6 renamed the frame's duration field.
int64_t Frame_Duration(const AVFrame &p) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
  return p.duration;
#else
  return p.pkt_duration;
#endif
}

// The presentation timestamps of the stream's packets, in order: read without decoding, so that a clip
// can hold them in its header before its first frame is coded.
std::vector<int64_t> Packet_Timestamps(const std::string &path, int stream, long first_number) {
  AVFormatContext *opened = nullptr;
  AVDictionary *options = nullptr;
  av_dict_set_int(&options, "start_number", first_number, 0);
  const int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) throw File_Error(path, "cannot open as a video file: " + Ffmpeg_Text(status));
  const std::unique_ptr<AVFormatContext, Input_Free> input(opened);
  const Packet_Ptr packet(av_packet_alloc());
  if (!packet) throw File_Error(path, "out of memory");
  std::vector<int64_t> times;
  while (av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0)
      times.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
    av_packet_unref(packet.get());
  }
  if (std::count(times.begin(), times.end(), AV_NOPTS_VALUE) != 0) return {}; // nothing to keep
  std::sort(times.begin(), times.end());
  return times;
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
  long frames_decoded = 0;
  Frame_Timing timing = Frame_Timing::as_decoded;
  // Constant rate: where each decoded frame falls, in output frames.
  AVRational stream_base{0, 1}, output_base{0, 1};
  int64_t start = 0;          // the file's start, in stream_base: ffmpeg counts time from there
  int64_t last_time = AV_NOPTS_VALUE;
  std::unique_ptr<Constant_Rate_Conversion> rate_conversion;
  // The frame decoded before the newest, and the newest, with the copies of each still to hand out.
  Frame held, fresh;
  int64_t held_copies = 0, fresh_copies = 0;
  bool have_fresh = false;
  bool timestamps_differ = false; // as decoded: a frame's time is not the one kept for it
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
      if (status != AVERROR(EAGAIN)) fail("cannot decode frame " + std::to_string(frames_decoded + 1), status);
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
        if (status < 0 && status != AVERROR(EAGAIN))
          fail("cannot decode frame " + std::to_string(frames_decoded + 1), status);
      } else {
        av_packet_unref(packet.get());
      }
    }
  }

  // The picture in `picture` as the next decoded frame, into `frame`.
  void take_picture(Frame &frame) {
    const AVFrame &p = *picture;
    const std::string which = "frame " + std::to_string(frames_decoded + 1);
    if (p.width != format.width || p.height != format.height || p.format != pixels)
      throw File_Error(name, which + " is " + std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
                                 av_get_pix_fmt_name(static_cast<AVPixelFormat>(p.format)) + ", the first frame " +
                                 std::to_string(format.width) + "x" + std::to_string(format.height) + " " +
                                 av_get_pix_fmt_name(pixels));
    if (frame.planes.empty()) frame = Blank_Frame(format);
    if (scaler) {
      const int status = av_frame_make_writable(converted.get());
      if (status < 0) fail("cannot convert " + which, status);
      sws_scale(scaler.get(), p.data, p.linesize, 0, p.height, converted->data, converted->linesize);
      Frame_From_Picture(*converted, format, &frame);
    } else {
      Frame_From_Picture(p, format, &frame);
    }
  }

  // The picture's timestamp in the stream's time base; one frame on from the last when it has none.
  int64_t picture_time() {
    int64_t t = picture->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE)
      t = last_time == AV_NOPTS_VALUE ? start : last_time + std::max<int64_t>(1, av_rescale_q(1, output_base, stream_base));
    last_time = t;
    return t;
  }

  // How ffmpeg places the picture for a constant-rate output: its time counted in output frames from
  // the file's start (to 1/65536 of a frame, nudged off exact halves as ffmpeg nudges it), and its
  // duration in output frames (one, unless the stream gives it another whole number).
  Constant_Rate_Conversion::Copies place_picture() {
    AVRational fine = output_base;
    const int extra_bits = std::min(16, std::max(0, 29 - av_log2(static_cast<unsigned>(fine.den))));
    fine.den <<= extra_bits;
    double time = static_cast<double>(av_rescale_q(picture_time() - start, stream_base, fine));
    time /= static_cast<double>(1 << extra_bits);
    time += (time > 0 ? 1.0 : -1.0) / (1 << 17);
    double duration = 1 / (av_q2d(av_inv_q(output_base)) * av_q2d(output_base));
    const long whole = std::lrint(
        static_cast<float>(static_cast<double>(Frame_Duration(*picture)) * av_q2d(stream_base) / av_q2d(output_base)));
    if (whole > 0) duration = static_cast<double>(whole);
    return rate_conversion->next(time, duration);
  }

  // The next decoded frame once, its time checked against the one kept for it.
  bool next_as_decoded(Frame &frame) {
    if (!have_picture && !decode()) return false;
    have_picture = false;
    const int64_t t = picture->best_effort_timestamp;
    const std::vector<int64_t> &kept = metadata.timestamps;
    const size_t index = static_cast<size_t>(frames_decoded);
    if (!kept.empty() && !timestamps_differ && (index >= kept.size() || kept[index] != t)) {
      timestamps_differ = true;
      Note(name, "frame " + std::to_string(frames_decoded + 1) +
                     " decodes with another timestamp than its packet says: a decode may be off in time from there");
    }
    take_picture(frame);
    av_frame_unref(picture.get());
    ++frames_decoded;
    return true;
  }

  // The next frame on the constant-rate grid: the decoded frames dropped or repeated as ffmpeg does.
  bool next_on_grid(Frame &frame) {
    for (;;) {
      if (held_copies > 0) {
        --held_copies;
        frame = held;
        return true;
      }
      if (fresh_copies > 0) {
        --fresh_copies;
        frame = fresh;
        return true;
      }
      if (finished) return false;
      if (!have_picture && !decode()) {
        finished = true;
        if (have_fresh) { // the last frame repeated as the last few were
          std::swap(held, fresh);
          held_copies = rate_conversion->copies_at_end();
        }
        continue;
      }
      have_picture = false;
      const Constant_Rate_Conversion::Copies copies = place_picture();
      if (copies.previous > 0 && have_fresh) {
        std::swap(held, fresh);
        held_copies = copies.previous;
        fresh_copies = copies.current;
      } else {
        fresh_copies = copies.previous + copies.current;
      }
      take_picture(fresh);
      have_fresh = true;
      av_frame_unref(picture.get());
      ++frames_decoded;
    }
  }
};

Video_File_Source::Video_File_Source(const std::string &path, long first_number, Frame_Timing timing)
    : state_(std::make_unique<State>()) {
  State &s = *state_;
  s.name = path;
  Set_Ffmpeg_Log_Level();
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
  s.decoder->pkt_timebase = stream.time_base; // as ffmpeg sets it: the frames' timestamps depend on it
  status = avcodec_open2(s.decoder.get(), codec, nullptr);
  if (status < 0) s.fail("cannot open the decoder", status);

  s.metadata = Metadata_From_Codec(*stream.codecpar);
  const AVRational rate = av_guess_frame_rate(opened, opened->streams[s.stream], nullptr);
  const bool has_rate = !Rate_Is_Invented(*opened->iformat) && rate.num > 0 && rate.den > 0;
  if (has_rate) {
    s.metadata.rate_num = static_cast<uint32_t>(rate.num);
    s.metadata.rate_den = static_cast<uint32_t>(rate.den);
  }
  s.stream_base = stream.time_base;
  // Pictures numbered by the demuxer have no timing of their own to keep or to convert.
  s.timing = has_rate ? timing : Frame_Timing::as_decoded;
  if (s.timing == Frame_Timing::constant_rate) {
    s.output_base = av_inv_q(rate);
    if (opened->start_time != AV_NOPTS_VALUE) s.start = av_rescale_q(opened->start_time, AV_TIME_BASE_Q, stream.time_base);
    // ffmpeg repeats a late first frame back to the start of the file, unless the file holds that stream alone.
    s.rate_conversion = std::make_unique<Constant_Rate_Conversion>(opened->nb_streams == 1);
  } else if (has_rate) {
    s.metadata.timestamps = Packet_Timestamps(path, s.stream, first_number);
    if (!s.metadata.timestamps.empty()) {
      s.metadata.time_base_num = static_cast<uint32_t>(stream.time_base.num);
      s.metadata.time_base_den = static_cast<uint32_t>(stream.time_base.den);
    }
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
    Note(path, "converting " + s.conversion + " (clip3d codes gray and planar YUV pictures)");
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
  return s.timing == Frame_Timing::constant_rate ? s.next_on_grid(frame) : s.next_as_decoded(frame);
}

} // namespace clip3d
