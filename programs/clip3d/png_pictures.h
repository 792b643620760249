// Clip frames as PNG files through libavcodec's PNG encoder: a mono clip as gray, a colour clip as RGB
// (converted by libswscale with the clip's colour range), 8-bit clips as 8-bit PNG and deeper ones as
// 16-bit PNG with their samples scaled to the full 16-bit range.
#ifndef CLIP3D_PNG_PICTURES_H
#define CLIP3D_PNG_PICTURES_H

#include <string>

#include "numbered_files_sink.h"
#include "stream_metadata.h"
#include "video_format.h"

namespace clip3d {

// The PNG writer for frames of `f`; throws Clip_Error naming `name` when the encoder cannot be set up.
Picture_Writer Png_Picture_Writer(const Video_Format &f, const Stream_Metadata &m, const std::string &name);

} // namespace clip3d

#endif
