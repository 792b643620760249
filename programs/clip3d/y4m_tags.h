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

// The tags that say the metadata, for a header: " I.. A.." and, when the range is known,
// " XCOLORRANGE=..."; unknown interlacing and aspect are written as progressive and 1:1.
std::string Y4M_Interlacing_And_Aspect(const Stream_Metadata &m);
std::string Y4M_Range_Tag(const Stream_Metadata &m);
// The source's other X tags, " XNAME=VALUE" each (" XNAME" for an empty value).
std::string Y4M_Other_Tags(const Stream_Metadata &m);
// The 8-bit 4:2:0 colour-space name of a siting: "420mpeg2", "420paldv", else "420jpeg".
const char *Y4M_420_Name(Chroma_Siting siting);

} // namespace clip3d

#endif
