// encode() in stages for a program that reports on each stage: the same session and stages as the
// in-memory encode, one call each.
#include "coding_pipeline.h"

#include <memory>

#include "failure.h"

namespace lossy_gray {
using namespace detail;

struct Staged_Encoder::Stages {
  enc_side::Coding_Session session;
};

Staged_Encoder::Staged_Encoder(float rate, int pel_bytes, int smoothing) : stages_(std::make_unique<Stages>()) {
  enc_side::Coding_Session &s = stages_->session;
  s.bit_rate = rate;
  s.pel_bytes = pel_bytes;
  s.smoothing = smoothing;
}

Staged_Encoder::~Staged_Encoder() = default;

void Staged_Encoder::set_frame_size(int width, int height) {
  enc_side::Set_Rate(stages_->session, {width, height, group_frames});
}

void Staged_Encoder::check_frame_size(int width, int height) const {
  Image_BW::check_size({width, height, group_frames}, stages_->session.pel_bytes);
}

void Staged_Encoder::load(const Group &group) {
  if (group.pel_bytes != stages_->session.pel_bytes) detail::Error("< Image_BW > group depth differs from the coder's");
  stages_->session.image.load(group);
}

void Staged_Encoder::transform() { enc_side::Transform_Volume(stages_->session); }

void Staged_Encoder::compute_maxima() { enc_side::Compute_Maxima(stages_->session); }

std::vector<unsigned char> Staged_Encoder::code() { return enc_side::Code_Prepared(stages_->session); }

} // namespace lossy_gray
