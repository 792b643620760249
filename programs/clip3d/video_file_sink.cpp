// FFV1 encoding and muxing into the safe temporary file: libavformat writes through callbacks on its
// stream (it seeks back to finish the headers), and commit() renames it into place.
#include "video_file_sink.h"

#include <cstdio>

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
      : file_(out, force), name_(out), format_(f) {
    Log_Ffmpeg_Errors_Only();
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

  void drain() {
    for (;;) {
      int status = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      if (status < 0) fail("cannot encode", status);
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      status = av_interleaved_write_frame(muxer_.get(), packet_.get());
      if (status < 0) fail("write failed", status);
    }
  }

  Output_File file_; // declared first: freed last, after the muxer that writes to it
  std::string name_;
  Video_Format format_;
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
