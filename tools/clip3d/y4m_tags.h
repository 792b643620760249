// The metadata a Y4M stream header carries in its tags: F (frame rate), I (interlacing), A (pixel
// aspect), the chroma siting that the C colour-space names imply, and XCOLORRANGE.
#ifndef CLIP3D_Y4M_TAGS_H
#define CLIP3D_Y4M_TAGS_H

#include <string>

#include "stream_metadata.h"

namespace clip3d {

// From a header line ("YUV4MPEG2 W.. H.. ..."); a tag that is absent or unreadable stays unknown (the
// reader itself refuses what the samples depend on).
Stream_Metadata Y4M_Header_Metadata(const std::string &header_line);

} // namespace clip3d

#endif
