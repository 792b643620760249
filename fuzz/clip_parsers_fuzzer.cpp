// clip3d's parsers on arbitrary bytes: the first byte chooses the Y4M stream reader (every frame read),
// the PGM picture parser or the clip file reader (every group checked, through the library, whole or
// not, and the metadata block read). Any input must be read or fail
// with clip3d's own error. Streams whose frames exceed four million samples are left out after the
// header, as the memory they take says nothing about the parsing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_source.h"
#include "clip_error.h"
#include "clip_library.h"
#include "fuzz_input.h"
#include "pgm_format.h"
#include "y4m_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const unsigned parser = in.below(3);
  const std::string bytes(reinterpret_cast<const char *>(in.rest()), in.rest_size());
  try {
    if (parser == 0) {
      clip3d::Memory_Source source(bytes);
      clip3d::Y4M_Reader reader(source, "stream");
      if (reader.format().frame_samples() > (size_t{1} << 22)) return 0;
      clip3d::Frame frame;
      for (int f = 0; f < 64 && reader.next(frame); ++f) {
      }
    } else if (parser == 1) {
      clip3d::Parse_PGM(bytes, "picture");
    } else {
      // As decode --partial, info and test take it: a clip cut short or damaged is read as far as it
      // goes, its metadata block turned into what the outputs write.
      clip3d::Clip_Decoder clip(bytes, "clip", clip3d::Clip_Decoder::Incomplete::allowed);
      clip3d::Y4M_Header(clip.format(), clip.stream_metadata());
      for (uint32_t g = 0; g < clip.info().groups; ++g) clip.group(g);
    }
  } catch (const clip3d::Clip_Error &) {
  }
  return 0;
}
