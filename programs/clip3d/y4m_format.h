// Y4M streams: the header line, the FRAME markers and the planar samples (one byte, or two bytes
// little-endian above 8 bits), read from any Byte_Source and written as bytes.
#ifndef CLIP3D_Y4M_FORMAT_H
#define CLIP3D_Y4M_FORMAT_H

#include <string>

#include "byte_source.h"
#include "frame_source.h"

namespace clip3d {

class Y4M_Reader : public Frame_Source {
public:
  // Reads and checks the header; throws Clip_Error naming `name`.
  Y4M_Reader(Byte_Source &source, std::string name);
  const Video_Format &format() const override { return format_; }
  bool next(Frame &frame) override;
  Stream_Metadata metadata() const override { return metadata_; }

private:
  std::string read_line(const char *what);
  Stream_Metadata metadata_;
  Byte_Source &source_;
  std::string name_;
  Video_Format format_;
  long frames_read_ = 0;
  std::string buffer_;
};

// The stream header for `f`, ending in a newline, in the colour-space names other tools read, with
// the tags of what `m` knows (an 8-bit 4:2:0 colour-space name also says the chroma siting).
std::string Y4M_Header(const Video_Format &f, const Stream_Metadata &m = {});
// One frame with its FRAME line; samples above the depth's maximum are written as the maximum.
std::string Y4M_Frame(const Video_Format &f, const Frame &frame);

} // namespace clip3d

#endif
