// A Frame_Sink writing one file per frame, named by a printf pattern and numbered from 1, in the bytes
// a given picture writer makes (PGM, PNG). Every frame stays a closed temporary file until the whole
// sequence is written, so that a failed run leaves no frame behind.
#ifndef CLIP3D_NUMBERED_FILES_SINK_H
#define CLIP3D_NUMBERED_FILES_SINK_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_pattern.h"
#include "frame_sink.h"
#include "output_file.h"

namespace clip3d {

using Picture_Writer = std::function<std::string(const Frame &frame)>;

class Numbered_Files_Sink : public Frame_Sink {
public:
  // Refuses an existing first file (without force) before anything is written.
  Numbered_Files_Sink(const std::string &pattern, bool force, Picture_Writer picture_bytes);
  void write(const Frame &frame) override;
  void commit() override;

private:
  Frame_Pattern pattern_;
  bool force_;
  Picture_Writer picture_bytes_;
  std::vector<std::unique_ptr<Output_File>> frames_;
};

} // namespace clip3d

#endif
