// A Frame_Source over any video file or image sequence FFmpeg's libraries read (mp4, mkv, avi, mov,
// webm, numbered PNG ...): the first video stream, decoded frame by frame. Gray and planar YUV pictures
// of 8 to 16 bits keep their layout and depth; others are converted (with a note on standard error) to
// the nearest such layout. The stream's frame rate, chroma siting, colour range, pixel aspect and
// interlacing go into metadata(). By default the frames are those `ffmpeg -i FILE out.y4m` gives (see
// constant_rate.h); as decoded, each decoded frame comes once and metadata() carries their timestamps.
#ifndef CLIP3D_VIDEO_FILE_SOURCE_H
#define CLIP3D_VIDEO_FILE_SOURCE_H

#include <memory>
#include <string>

#include "frame_source.h"

namespace clip3d {

class Video_File_Source : public Frame_Source {
public:
  // Opens `path` and decodes the first frame for the format; throws Clip_Error naming `path`. A path
  // with a printf conversion is an image sequence whose numbers start at `first_number` (its frames come
  // as decoded: their rate is the demuxer's invention).
  explicit Video_File_Source(const std::string &path, long first_number = 0,
                             Frame_Timing timing = Frame_Timing::constant_rate);
  ~Video_File_Source() override;
  const Video_Format &format() const override;
  bool next(Frame &frame) override;
  long total_frames() const override;
  Stream_Metadata metadata() const override;
  // Set when the pictures are converted: what from and to, as one line ("rgb24 to yuv444p").
  const std::string &conversion() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace clip3d

#endif
