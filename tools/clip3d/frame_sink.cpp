// The Y4M and PGM-sequence outputs.
#include "frame_sink.h"

#include <vector>

#include "clip_error.h"
#include "frame_pattern.h"
#include "output_file.h"
#include "pgm_format.h"
#include "y4m_format.h"

namespace clip3d {

namespace {

// Writes decoded frames as one Y4M stream or as numbered PGM files, as the output name asks. Both
// kinds write through Output_File, and commit has to be the last call, after every frame. The Y4M
// header goes out on construction, so it stands ahead of the frames.
class Y4M_Sink : public Frame_Sink {
public:
  Y4M_Sink(const std::string &path, const Video_Format &f, bool force) : file_(path, force), format_(f) {
    file_.write(Y4M_Header(f));
  }
  void write(const Frame &frame) override { file_.write(Y4M_Frame(format_, frame)); }
  void commit() override { file_.commit(); }

private:
  Output_File file_;
  Video_Format format_;
};

// Every frame stays a closed temporary file until the whole sequence is written, so that a failed run
// leaves no frame behind.
class PGM_Sink : public Frame_Sink {
public:
  PGM_Sink(const std::string &pattern, const Video_Format &f, bool force) : pattern_(pattern), format_(f), force_(force) {
    // Testing the first name here refuses an existing sequence before any frame arrives.
    Refuse_Existing(pattern_.name(1), force);
  }
  void write(const Frame &frame) override {
    // The count before the new entry is added gives the number: the first frame sees 0 and is
    // named 1.
    frames_.push_back(std::make_unique<Output_File>(pattern_.name(static_cast<long>(frames_.size()) + 1), force_));
    frames_.back()->write(PGM_Bytes(format_.width, format_.height, format_.depth, frame.planes[0]));
    // Closing now keeps a long sequence from holding one open file per frame.
    frames_.back()->close();
  }
  void commit() override {
    for (const std::unique_ptr<Output_File> &f : frames_) f->commit();
  }

private:
  Frame_Pattern pattern_;
  Video_Format format_;
  bool force_;
  std::vector<std::unique_ptr<Output_File>> frames_;
};

bool Ends_With(const std::string &s, const std::string &tail) {
  // The length test comes first because the unsigned subtraction would wrap for a name shorter
  // than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::unique_ptr<Frame_Sink> Open_Frame_Sink(const std::string &out, const Video_Format &f, bool force) {
  // This test comes first, so a name with '%' that ends in .y4m is a Y4M file.
  if (out == "-" || Ends_With(out, ".y4m")) return std::make_unique<Y4M_Sink>(out, f, force);
  if (out.find('%') != std::string::npos) return std::make_unique<PGM_Sink>(out, f, force);
  throw Usage_Error("'" + out + "': decode writes Y4M ('-' or a name ending in .y4m) or a PGM sequence (a name "
                    "with %d, like frame%03d.pgm)");
}

} // namespace clip3d
