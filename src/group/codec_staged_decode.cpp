// decode() in stages for a program that reports on each stage: the same session and stages as the
// in-memory decode, one call each.
#include "coding_pipeline.h"

#include <memory>
#include <utility>

namespace lossy_gray {
using namespace detail;

struct Staged_Decoder::Stages {
  dec_side::Coding_Session session;
  // The frames the inverse transform writes as it goes (decode()'s single pass), handed over by frames().
  Group frames;
};

Staged_Decoder::Staged_Decoder(const unsigned char *data, size_t size) : stages_(std::make_unique<Stages>()) {
  stages_->session.data_file.open_memory(data, size);
  dec_side::Read_Header_Fields(stages_->session);
}

Staged_Decoder::~Staged_Decoder() = default;

Header Staged_Decoder::header() const { return dec_side::Header_Of(stages_->session); }

void Staged_Decoder::check_header(const Decode_Limits &limits) {
  dec_side::Check_Header(stages_->session, limits.max_samples);
}

void Staged_Decoder::size_volume(float rate) { dec_side::Size_For_Rate(stages_->session, rate); }

void Staged_Decoder::decode_coefficients() {
  stages_->session.Process_Image();
  stages_->session.data_file.close_file();
}

long Staged_Decoder::bytes_used() const { return stages_->session.data_file.bytes_used(); }

void Staged_Decoder::inverse_transform() { stages_->session.image.recover_frames(stages_->frames); }

Group Staged_Decoder::frames() const { return std::move(stages_->frames); }

} // namespace lossy_gray
