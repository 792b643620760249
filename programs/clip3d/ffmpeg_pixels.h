// What the FFmpeg readers and writers share: the planar pixel formats that match a clip's frame
// layout, copying samples between FFmpeg's pictures and clip3d's frames, FFmpeg's error texts, and
// owners that free FFmpeg's objects. Only the FFmpeg parts of clip3d include this header.
#ifndef CLIP3D_FFMPEG_PIXELS_H
#define CLIP3D_FFMPEG_PIXELS_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <functional>
#include <memory>
#include <string>

#include "stream_metadata.h"
#include "video_format.h"

namespace clip3d {

// The planar gray or YUV format of this layout and depth with native-order samples ("gray",
// "yuv420p10le", ...), or AV_PIX_FMT_NONE where FFmpeg has none (11, 13 and 15 bits).
AVPixelFormat Planar_Pixel_Format(Chroma chroma, int depth);

// True when pictures of `pixels` are already the planes of a clip frame (gray or planar YUV of one depth
// from 8 to 16 bits in native order, chroma 4:2:0, 4:2:2 or 4:4:4); then sets f's chroma and depth.
bool Takes_Pixel_Format(AVPixelFormat pixels, Video_Format *f);

// For pictures it does not take: the layout and depth that lose least (RGB and 4:4:0 as 4:4:4, gray
// with alpha as gray, under 8 bits as 8), set into `f`, and the pixel format to convert to.
AVPixelFormat Conversion_Target(AVPixelFormat pixels, Video_Format *f);

// The format the first of `offered` (a list ending in AV_PIX_FMT_NONE) takes with `f`'s layout and a
// depth of at least f's (its samples then fit unchanged), or AV_PIX_FMT_NONE.
AVPixelFormat Smallest_Holding(const AVPixelFormat *offered, const Video_Format &f);

// Copies picture planes of f's layout (8-bit or 16-bit containers) into `frame`, shaping it; samples
// above f's maximum become the maximum.
void Frame_From_Picture(const AVFrame &picture, const Video_Format &f, Frame *frame);
// Copies `frame` into a writable picture of f's layout whose container depth is `container_bits`;
// samples above f's maximum (a decoder's overshoot) are written as the maximum, as in Y4M.
void Picture_From_Frame(const Frame &frame, const Video_Format &f, int container_bits, AVFrame *picture);

// FFmpeg's own log is silent (clip3d says what failed, with FFmpeg's words for why) unless --verbose.
void Set_Ffmpeg_Log_Level();

// FFmpeg's text for an error code.
std::string Ffmpeg_Text(int code);

// The clip's metadata as FFmpeg's codec fields, and back.
void Metadata_To_Codec(const Stream_Metadata &m, AVCodecContext *codec);
Stream_Metadata Metadata_From_Codec(const AVCodecParameters &codec);

struct Frame_Free {
  void operator()(AVFrame *p) const { av_frame_free(&p); }
};
struct Packet_Free {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct Codec_Free {
  void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct Scaler_Free {
  void operator()(SwsContext *p) const { sws_freeContext(p); }
};
using Picture_Ptr = std::unique_ptr<AVFrame, Frame_Free>;
using Packet_Ptr = std::unique_ptr<AVPacket, Packet_Free>;
using Codec_Ptr = std::unique_ptr<AVCodecContext, Codec_Free>;
using Scaler_Ptr = std::unique_ptr<SwsContext, Scaler_Free>;

// An encoder of `id` set up for frames of f's size and rate in `pixels`, one thread, with `adjust`
// applied before it is opened; throws Clip_Error naming `name`.
Codec_Ptr Open_Encoder(AVCodecID id, const Video_Format &f, AVPixelFormat pixels, const std::string &name,
                       const std::function<void(AVCodecContext &)> &adjust = {});

// A picture of this size and pixel format with its buffers; throws Clip_Error naming `name` on failure.
Picture_Ptr New_Picture(int width, int height, AVPixelFormat pixels, const std::string &name);

} // namespace clip3d

#endif
