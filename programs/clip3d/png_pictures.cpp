// One PNG encoder and converter per sequence, kept by the writer between frames.
#include "png_pictures.h"

#include <algorithm>

#include "clip_error.h"
#include "ffmpeg_pixels.h"

namespace clip3d {

namespace {

// Takes each frame through planar_, then through the scaler into png_picture_ when there is one,
// then through the encoder. These buffers are reused from frame to frame, so calls to bytes() must
// not overlap.
class Png_Encoder {
public:
  Png_Encoder(const Video_Format &f, const Stream_Metadata &m, const std::string &name) : format_(f), name_(name) {
    Set_Ffmpeg_Log_Level();
    const bool deep = f.depth > 8;
    // PNG stores 16-bit samples big-endian, hence the BE formats.
    const AVPixelFormat png_pixels = f.chroma == Chroma::mono ? (deep ? AV_PIX_FMT_GRAY16BE : AV_PIX_FMT_GRAY8)
                                                              : (deep ? AV_PIX_FMT_RGB48BE : AV_PIX_FMT_RGB24);
    // Deeper samples go to 16-bit planes first, scaled up, so that 11, 13 and 15 bits need no format of their own.
    const AVPixelFormat planar = Planar_Pixel_Format(f.chroma, deep ? 16 : 8);
    planar_ = New_Picture(f.width, f.height, planar, name);
    // The one case where planar_ goes straight to the encoder; deep gray still needs the scaler to
    // reach GRAY16BE.
    const bool already_png_pixels = f.chroma == Chroma::mono && !deep; // 8-bit gray
    if (!already_png_pixels) {
      scaler_.reset(sws_getContext(f.width, f.height, planar, f.width, f.height, png_pixels,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                                   nullptr, nullptr));
      if (!scaler_) throw File_Error(name, "cannot convert the frames for PNG");
      if (f.chroma != Chroma::mono) {
        const int *matrix = sws_getCoefficients(SWS_CS_ITU601);
        // The source range follows the clip, the RGB side is full range (1). Brightness 0 and 1 <<
        // 16 for contrast and saturation, 1.0 in 16.16 fixed point, leave the picture otherwise
        // unchanged.
        sws_setColorspaceDetails(scaler_.get(), matrix, m.range == Colour_Range::full ? 1 : 0, matrix, 1, 0, 1 << 16,
                                 1 << 16);
      }
      png_picture_ = New_Picture(f.width, f.height, png_pixels, name);
    }
    encoder_ = Open_Encoder(AV_CODEC_ID_PNG, f, png_pixels, name);
  }

  std::string bytes(const Frame &frame) {
    // The encoder may still hold a reference to the last picture; this gives a buffer of our own
    // before it is overwritten.
    int status = av_frame_make_writable(planar_.get());
    if (status < 0) throw File_Error(name_, "cannot make a picture: " + Ffmpeg_Text(status));
    if (format_.depth > 8 && format_.depth < 16) {
      Frame scaled = frame; // bit replication: the depth's maximum becomes 65535
      // For 10 bits, up is 6 and down is 4: 1023 becomes 65472 | 63 = 65535, and 0 stays 0.
      const int up = 16 - format_.depth, down = 2 * format_.depth - 16;
      const uint16_t top = static_cast<uint16_t>(format_.max_value());
      for (std::vector<uint16_t> &plane : scaled.planes)
        for (uint16_t &v : plane) {
          // A sample above the maximum would lose its top bits in the shift: 1024 << 6 wraps to 0
          // in 16 bits.
          v = std::min(v, top);
          v = static_cast<uint16_t>((v << up) | (v >> down));
        }
      // The scaled samples must be described as 16-bit, while format_ keeps the clip's own depth
      // for the next frame.
      Video_Format sixteen_bits = format_;
      sixteen_bits.depth = 16;
      Picture_From_Frame(scaled, sixteen_bits, 16, planar_.get());
    } else {
      Picture_From_Frame(frame, format_, format_.depth, planar_.get());
    }
    AVFrame *picture = planar_.get();
    if (scaler_) {
      status = av_frame_make_writable(png_picture_.get());
      if (status < 0) throw File_Error(name_, "cannot make a picture: " + Ffmpeg_Text(status));
      sws_scale(scaler_.get(), planar_->data, planar_->linesize, 0, format_.height, png_picture_->data,
                png_picture_->linesize);
      picture = png_picture_.get();
    }
    status = avcodec_send_frame(encoder_.get(), picture);
    Packet_Ptr packet(av_packet_alloc());
    // One picture in must give one packet out at once; an encoder asking for more input counts as
    // a failure here. A null packet is reported as out of memory.
    if (status >= 0) status = packet ? avcodec_receive_packet(encoder_.get(), packet.get()) : AVERROR(ENOMEM);
    if (status < 0) throw File_Error(name_, "cannot make a PNG picture: " + Ffmpeg_Text(status));
    return std::string(reinterpret_cast<const char *>(packet->data), static_cast<size_t>(packet->size));
  }

private:
  Video_Format format_;
  std::string name_;
  Picture_Ptr planar_, png_picture_;
  Scaler_Ptr scaler_;
  Codec_Ptr encoder_;
};

} // namespace

Picture_Writer Png_Picture_Writer(const Video_Format &f, const Stream_Metadata &m, const std::string &name) {
  // std::function needs a callable it can copy; the shared pointer lets all copies use the one
  // encoder, which lives as long as the last of them.
  std::shared_ptr<Png_Encoder> encoder = std::make_shared<Png_Encoder>(f, m, name);
  return [encoder](const Frame &frame) { return encoder->bytes(frame); };
}

} // namespace clip3d
