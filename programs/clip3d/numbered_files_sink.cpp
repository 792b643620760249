// Frames as numbered files, put in place together at the end.
#include "numbered_files_sink.h"

namespace clip3d {

Numbered_Files_Sink::Numbered_Files_Sink(const std::string &pattern, bool force, Picture_Writer picture_bytes)
    : pattern_(pattern), force_(force), picture_bytes_(std::move(picture_bytes)) {
  Refuse_Existing(pattern_.name(1), force);
}

void Numbered_Files_Sink::write(const Frame &frame) {
  frames_.push_back(std::make_unique<Output_File>(pattern_.name(static_cast<long>(frames_.size()) + 1), force_));
  frames_.back()->write(picture_bytes_(frame));
  frames_.back()->close();
}

void Numbered_Files_Sink::commit() {
  for (const std::unique_ptr<Output_File> &f : frames_) f->commit();
}

} // namespace clip3d
