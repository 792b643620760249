// The Y4M output, and the choice of output by name.
#include "frame_sink.h"

#include "clip_error.h"
#include "numbered_files_sink.h"
#include "output_file.h"
#include "pgm_format.h"
#include "video_files.h"
#include "y4m_format.h"

namespace clip3d {

namespace {

// The stream header goes out on construction, ahead of any frame, so write() only has to append
// frames in the stored format.
class Y4M_Sink : public Frame_Sink {
public:
  Y4M_Sink(const std::string &path, const Video_Format &f, const Stream_Metadata &m, bool force)
      : file_(path, force), format_(f) {
    file_.write(Y4M_Header(f, m));
  }
  void write(const Frame &frame) override { file_.write(Y4M_Frame(format_, frame)); }
  void commit() override { file_.commit(); }

private:
  Output_File file_;
  Video_Format format_;
};

bool Ends_With(const std::string &s, const std::string &tail) {
  // The size test must come first: for a string shorter than the tail the unsigned subtraction
  // would wrap round.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool Writes_Timestamps(const std::string &out) { return Ends_With(out, ".mkv"); }

// The order of the tests decides: endings are checked before the percent sign, so "clip%03d.mkv"
// is handled as a video name, not as numbered pictures. Endings are case-sensitive.
std::unique_ptr<Frame_Sink> Open_Frame_Sink(const std::string &out, const Video_Format &f, bool force,
                                            const Stream_Metadata &m) {
  if (out == "-" || Ends_With(out, ".y4m")) return std::make_unique<Y4M_Sink>(out, f, m, force);
  if (Ends_With(out, ".mkv") || Ends_With(out, ".avi")) return Open_Video_Sink(out, f, m, force);
  if (out.find('%') != std::string::npos) {
    if (Ends_With(out, ".png")) {
      // Numbering starts at 1, so for "frame%03d.png" the file checked is "frame001.png".
      Refuse_Existing(Frame_Pattern(out).name(1), force); // before the encoder is set up
      return std::make_unique<Numbered_Files_Sink>(out, force, Png_Writer(f, m, out));
    }
    // The lambda holds its own copy of the format, since the sink outlives this call and the
    // caller's reference may not. Only the first plane is written, which is the whole picture for
    // gray and the luma for colour.
    return std::make_unique<Numbered_Files_Sink>(out, force, [f](const Frame &frame) {
      return PGM_Bytes(f.width, f.height, f.depth, frame.planes[0]);
    });
  }
  throw Usage_Error("'" + out + "': decode writes Y4M ('-' or a name ending in .y4m), FFV1 video (a name ending in "
                    ".mkv or .avi) or numbered pictures (a name with %d: frame%03d.png as PNG, any other as PGM)");
}

} // namespace clip3d
