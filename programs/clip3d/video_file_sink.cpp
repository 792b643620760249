// FFV1 encoding and muxing into the safe temporary file: libavformat writes through callbacks on its
// stream (it seeks back to finish the headers), and commit() renames it into place. Timestamps: AVI
// counts frames at the clip's rate (the time base a Y4M of the clip has); Matroska counts milliseconds
// and gets the source's timestamps when the clip keeps them, else the frame rate's. Each is rounded
// down, so that a frame never starts after the source's frame it stands for (FFmpeg's psnr filter
// pairs a frame with the other input's latest at or before it).
#include "video_file_sink.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clip_error.h"
#include "ffmpeg_pixels.h"
#include "output_file.h"

namespace clip3d {

namespace {

int Write_Bytes(void *opaque, uint8_t *bytes, int size) {
  std::FILE *f = static_cast<std::FILE *>(opaque);
  return std::fwrite(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size) ? size : AVERROR(EIO);
}

int64_t Seek_Bytes(void *opaque, int64_t offset, int whence) {
  std::FILE *f = static_cast<std::FILE *>(opaque);
  if (whence == AVSEEK_SIZE) {
    const off_t here = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return AVERROR(EIO);
    const off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return size;
  }
  if (fseeko(f, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(EIO);
  return ftello(f);
}

struct Output_Free {
  void operator()(AVFormatContext *p) const { avformat_free_context(p); }
};
struct Io_Free {
  void operator()(AVIOContext *p) const {
    av_freep(&p->buffer);
    avio_context_free(&p);
  }
};

class Video_File_Sink : public Frame_Sink {
public:
  Video_File_Sink(const std::string &out, const Video_Format &f, const Stream_Metadata &m, bool force)
      : file_(out, force), name_(out), format_(f), metadata_(m) {
    Set_Ffmpeg_Log_Level();
    AVFormatContext *made = nullptr;
    int status = avformat_alloc_output_context2(&made, nullptr, nullptr, out.c_str());
    if (status < 0) fail("cannot set up the file", status);
    muxer_.reset(made);
    const size_t buffer_size = 1 << 16;
    unsigned char *buffer = static_cast<unsigned char *>(av_malloc(buffer_size));
    if (buffer == nullptr) throw File_Error(out, "out of memory");
    io_.reset(avio_alloc_context(buffer, buffer_size, 1, file_.stream(), nullptr, Write_Bytes, Seek_Bytes));
    if (!io_) {
      av_free(buffer);
      throw File_Error(out, "out of memory");
    }
    muxer_->pb = io_.get();
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (codec == nullptr) throw File_Error(out, "this FFmpeg has no FFV1 encoder");
    const AVPixelFormat pixels = Smallest_Holding(codec->pix_fmts, f);
    if (pixels == AV_PIX_FMT_NONE) throw File_Error(out, "FFV1 takes no pixel format for " + Describe(f));
    Video_Format container;
    Takes_Pixel_Format(pixels, &container);
    container_bits_ = container.depth;
    const bool global_header = (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    encoder_ = Open_Encoder(AV_CODEC_ID_FFV1, f, pixels, out, [&](AVCodecContext &c) {
      Metadata_To_Codec(m, &c);
      if (global_header) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    });

    stream_ = avformat_new_stream(muxer_.get(), nullptr);
    if (stream_ == nullptr) throw File_Error(out, "out of memory");
    status = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (status < 0) fail("cannot set up the stream", status);
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    status = avformat_write_header(muxer_.get(), nullptr);
    if (status < 0) fail("cannot write the header", status);
    const bool counts_frames = av_cmp_q(stream_->time_base, encoder_->time_base) == 0;
    if (counts_frames || metadata_.time_base_num == 0) metadata_.timestamps.clear();
    picture_ = New_Picture(f.width, f.height, pixels, out);
    packet_.reset(av_packet_alloc());
    if (!packet_) throw File_Error(out, "out of memory");
  }

  void write(const Frame &frame) override {
    int status = av_frame_make_writable(picture_.get());
    if (status < 0) fail("cannot make a picture", status);
    Picture_From_Frame(frame, format_, container_bits_, picture_.get());
    picture_->pts = frames_++;
    status = avcodec_send_frame(encoder_.get(), picture_.get());
    if (status < 0) fail("cannot encode frame " + std::to_string(frames_), status);
    drain();
  }

  void commit() override {
    const int status = avcodec_send_frame(encoder_.get(), nullptr);
    if (status < 0) fail("cannot finish encoding", status);
    drain();
    const int trailer = av_write_trailer(muxer_.get());
    if (trailer < 0) fail("cannot finish the file", trailer);
    avio_flush(io_.get());
    if (io_->error < 0) fail("write failed", io_->error);
    file_.commit();
  }

private:
  [[noreturn]] void fail(const std::string &what, int code) const {
    throw File_Error(name_, what + ": " + Ffmpeg_Text(code));
  }

  // Frame `index`'s time in the stream's time base: the kept timestamp or the frame rate's, rounded down.
  int64_t stream_time(int64_t index) {
    const auto down = static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX);
    const std::vector<int64_t> &kept = metadata_.timestamps;
    int64_t time;
    if (index >= 0 && static_cast<size_t>(index) < kept.size())
      time = av_rescale_q_rnd(kept[static_cast<size_t>(index)],
                              AVRational{static_cast<int>(metadata_.time_base_num), static_cast<int>(metadata_.time_base_den)},
                              stream_->time_base, down);
    else
      time = av_rescale_q_rnd(index, encoder_->time_base, stream_->time_base, down);
    // Never before the frame before; on it only where the container allows equal times (as the source had).
    const bool equal_allowed = (muxer_->oformat->flags & AVFMT_TS_NONSTRICT) != 0;
    if (last_time_ != AV_NOPTS_VALUE) time = std::max(time, last_time_ + (equal_allowed ? 0 : 1));
    last_time_ = time;
    return time;
  }

  void drain() {
    for (;;) {
      int status = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      if (status < 0) fail("cannot encode", status);
      const int64_t time = stream_time(packet_->pts);
      packet_->pts = packet_->dts = time;
      packet_->duration = std::max<int64_t>(0, av_rescale_q(1, encoder_->time_base, stream_->time_base));
      packet_->stream_index = stream_->index;
      status = av_interleaved_write_frame(muxer_.get(), packet_.get());
      if (status < 0) fail("write failed", status);
    }
  }

  Output_File file_; // declared first: freed last, after the muxer that writes to it
  std::string name_;
  Video_Format format_;
  Stream_Metadata metadata_;
  int64_t last_time_ = AV_NOPTS_VALUE;
  std::unique_ptr<AVIOContext, Io_Free> io_;
  std::unique_ptr<AVFormatContext, Output_Free> muxer_;
  Codec_Ptr encoder_;
  AVStream *stream_ = nullptr;
  Picture_Ptr picture_;
  Packet_Ptr packet_;
  int container_bits_ = 8;
  int64_t frames_ = 0;
};

} // namespace

std::unique_ptr<Frame_Sink> Open_Video_File_Sink(const std::string &out, const Video_Format &f,
                                                 const Stream_Metadata &m, bool force) {
  return std::make_unique<Video_File_Sink>(out, f, m, force);
}

} // namespace clip3d
