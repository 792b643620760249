// Choosing the reader for IN by its name and first bytes.
#include "frame_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_source.h"
#include "clip_error.h"
#include "image_sequence.h"
#include "pgm_format.h"
#include "raster_format.h"
#include "video_files.h"
#include "y4m_format.h"

namespace clip3d {

namespace {

// A Y4M reader together with the stream it reads and owns.
class Y4M_File_Source : public Frame_Source {
public:
  Y4M_File_Source(std::FILE *f, bool owned, const std::string &name)
      : file_(f), owned_(owned), stream_(f), reader_(stream_, name) {
    // In a file the frame count follows from its size, for the progress line (a FRAME line with tags
    // makes it a little high; a pipe has none).
    struct stat st;
    const long header_end = std::ftell(file_);
    if (!owned_ || header_end < 0 || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const Video_Format &v = reader_.format();
    uint64_t frame_bytes = 6;
    for (int p = 0; p < v.planes(); ++p)
      frame_bytes += static_cast<uint64_t>(v.plane_samples(p)) * static_cast<uint64_t>(v.bytes_per_sample());
    total_ = static_cast<long>((static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(header_end)) / frame_bytes);
  }
  ~Y4M_File_Source() override {
    if (owned_) std::fclose(file_);
  }
  const Video_Format &format() const override { return reader_.format(); }
  bool next(Frame &frame) override { return reader_.next(frame); }
  Stream_Metadata metadata() const override { return reader_.metadata(); }
  long total_frames() const override { return total_; }

private:
  std::FILE *file_;
  bool owned_;
  Stream_Source stream_;
  Y4M_Reader reader_;
  long total_ = -1;
};

bool Starts_Like_Y4M(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char head[9] = {};
  const bool y4m = std::fread(head, 1, 9, f) == 9 && std::memcmp(head, "YUV4MPEG2", 9) == 0;
  std::fclose(f);
  return y4m;
}

bool Has_Conversion(const std::string &name) {
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] == '%') {
      if (i + 1 < name.size() && name[i + 1] == '%') ++i;
      else return true;
    }
  return false;
}

// A pattern whose first existing file is not PGM (PNG, TIFF, ...) goes to FFmpeg's image reader; one
// without any file stays with the PGM reader, whose message names the first file expected.
bool Names_Other_Pictures(const Frame_Pattern &pattern, const std::string &shown_name, long *first) {
  std::vector<long> numbers;
  try {
    numbers = List_Frames(pattern, 0, shown_name);
  } catch (const Clip_Error &) {
    return false;
  }
  std::FILE *f = std::fopen(pattern.name(numbers[0]).c_str(), "rb");
  if (f == nullptr) return false;
  char head[2] = {};
  const bool pgm = std::fread(head, 1, 2, f) == 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '2');
  std::fclose(f);
  *first = numbers[0];
  return !pgm;
}

bool Exists_As_File(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::unique_ptr<Frame_Source> Open_Frame_Source(const std::string &in, int first, Frame_Timing timing) {
  if (in == "-") return std::make_unique<Y4M_File_Source>(stdin, false, File_Name(in));
  if (Starts_Like_Y4M(in)) {
    std::FILE *f = std::fopen(in.c_str(), "rb");
    if (f == nullptr) throw File_Error(in, std::strerror(errno));
    try {
      return std::make_unique<Y4M_File_Source>(f, true, in);
    } catch (...) {
      std::fclose(f);
      throw;
    }
  }
  if (Has_Conversion(in)) {
    const Frame_Pattern pattern(in);
    long first_number = 0;
    if (Names_Other_Pictures(pattern, in, &first_number)) return Open_Video_Source(in, timing, first_number);
    return std::make_unique<Image_Sequence>(pattern, 0, Parse_PGM, in);
  }
  if (in.size() > 4 && in.compare(in.size() - 4, 4, ".y4m") == 0) {
    std::FILE *f = std::fopen(in.c_str(), "rb");
    if (f == nullptr) throw File_Error(in, std::strerror(errno));
    std::fclose(f);
    throw File_Error(in, "not a Y4M stream (no YUV4MPEG2 header)");
  }
  const Frame_Pattern raster = Raster_Pattern(in);
  if (Exists_As_File(in) && !Exists_As_File(raster.name(first))) return Open_Video_Source(in, timing);
  try {
    return std::make_unique<Image_Sequence>(raster, first, Parse_Raster, in);
  } catch (const Clip_Error &) {
    // Neither a file nor a raster frame: say so in the words of the likelier meaning, a file name.
    if (!Exists_As_File(in) && !Exists_As_File(raster.name(first)))
      throw File_Error(in, "no such file (nor raster frames " + raster.name(first) + ", ...)");
    throw;
  }
}

} // namespace clip3d
