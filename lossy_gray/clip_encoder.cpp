// Frames to groups to batches to clip file bytes.
#include "clip_encoder.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_psnr_target.h"
#include "thread_pool.h"

namespace lg_clip {

// Checks the settings before any frame is taken, then copies what the file header needs into
// clip_. Later code reads settings_, not the argument, because the thread count and the allocation
// may be replaced here.
Clip_Encoder::Clip_Encoder(const Clip_Encoder_Settings &settings) : settings_(settings) {
  const std::string problem = Format_Problem(settings.format);
  if (!problem.empty()) throw Invalid(problem);
  const float rate = settings.coding.rate;
  // The range test is negated so that a NaN rate, for which both comparisons are false, is
  // rejected too; the PSNR test below does the same.
  if (!(rate > 0 && rate <= max_rate))
    throw Invalid("rate must be above 0 and at most " + std::to_string(static_cast<double>(max_rate)) + " bits per luma pixel");
  if (!(settings.coding.psnr_target >= 0 && settings.coding.psnr_target <= 200))
    throw Invalid("target PSNR must be 0 (none) or up to 200 dB");
  if (settings.coding.smoothing < 0 || settings.coding.smoothing > 7) throw Invalid("smoothing must be 0 to 7");
  if (settings.version != 1 && settings.version != 2) throw Invalid("clip file version must be 1 or 2");
  if (settings.end_group != 0 && settings.end_group <= settings.first_group)
    throw Invalid("the last group of a part must not come before its first");
  // The batch size is twice this count, so with 0 a batch would never match its full size and
  // groups would pile up until finish().
  if (settings_.threads < 1) settings_.threads = Default_Threads();
  // Version 1 records no rate per plane, so its planes keep the uniform rule's.
  if (settings.version == 1) settings_.coding.allocation = Allocation::uniform;
  clip_.version = settings.version;
  clip_.format = settings.format;
  clip_.smoothing = settings.coding.smoothing;
  clip_.rate = settings.coding.rate;
  clip_.first_group = settings.first_group;
  batch_first_ = settings.first_group;
}

void Clip_Encoder::set_metadata(const std::string &key, const std::string &value) {
  if (started_) throw Invalid("metadata must come before the first frame");
  if (key.empty() || key.size() > 255 || value.size() > 65535)
    throw Invalid("metadata keys are 1 to 255 bytes and values at most 65535");
  for (auto &pair : clip_.metadata)
    if (pair.first == key) {
      pair.second = value;
      return;
    }
  // Tested only after the search, so an existing key can still be given a new value when the table
  // is full.
  if (clip_.metadata.size() == 65535) throw Invalid("at most 65535 metadata pairs");
  clip_.metadata.emplace_back(key, value);
}

// file_bytes_ counts everything ever written, while take_output() empties output_; group offsets
// must therefore come from file_bytes_.
void Clip_Encoder::write(const std::string &bytes) {
  output_ += bytes;
  file_bytes_ += bytes.size();
}

void Clip_Encoder::push(Frame frame) {
  if (finished_) throw Invalid("no frame may follow the end of the clip");
  if (!started_ && clip_.version == 2) write(V2_Head(clip_));
  if (frames_ == UINT32_MAX) throw Invalid("a clip holds at most 4294967295 frames");
  started_ = true;
  ++frames_;
  // Frames past the part are dropped but still counted. With end_group 2, frame 33 is the first to
  // get here; a clip of exactly 32 frames never does and stays closed.
  if (settings_.end_group != 0 && groups_seen_ >= settings_.end_group) {
    clip_.open_end = true; // the clip goes on past this part
    return;
  }
  group_frames_.push_back(std::move(frame));
  if (group_frames_.size() == 16) end_group();
}

void Clip_Encoder::end_group() {
  // Before the increment groups_seen_ is this group's number from 0, so first_group 2 drops groups
  // 0 and 1.
  if (groups_seen_++ >= settings_.first_group) {
    batch_.push_back(std::move(group_frames_));
    if (batch_.size() == 2 * static_cast<size_t>(settings_.threads)) code_batch();
  }
  // Empties the vector both after a move, which leaves its contents unspecified, and for a skipped
  // group.
  group_frames_.clear();
}

void Clip_Encoder::code_batch() {
  std::vector<Clip_Group> coded(batch_.size());
  std::vector<Psnr_Outcome> outcomes(batch_.size());
  // Each task writes only its own slots, so results can be gathered below in clip order whatever
  // order the threads end in.
  Parallel_For(batch_.size(), settings_.threads,
               [&](size_t i) {
    coded[i] = Encode_Group(clip_.format, batch_[i], settings_.coding, batch_first_ + static_cast<uint32_t>(i), &outcomes[i]);
  });
  for (const Psnr_Outcome &o : outcomes) {
    frame_errors_.insert(frame_errors_.end(), o.frame_errors.begin(), o.frame_errors.end());
    if (!o.frame_errors.empty())
      worst_group_psnr_ = std::min(worst_group_psnr_, Psnr_Of(clip_.format, o.frame_errors, Psnr_Kind::clip));
  }
  for (size_t i = 0; i < coded.size(); ++i) {
    const uint32_t number = batch_first_ + static_cast<uint32_t>(i);
    if (clip_.version == 1) {
      clip_.groups.push_back(std::move(coded[i]));
    } else {
      // Taken before write() moves file_bytes_ on, so it is the record's start.
      offsets_.push_back(file_bytes_);
      write(V2_Group_Record(clip_, number, static_cast<int>(batch_[i].size()), coded[i]));
    }
  }
  batch_first_ += static_cast<uint32_t>(coded.size());
  coded_ += static_cast<uint32_t>(coded.size());
  batch_.clear();
}

void Clip_Encoder::finish() {
  if (finished_) throw Invalid("the clip is already finished");
  if (frames_ == 0) throw Invalid("no frame was given");
  // A last group of fewer than 16 frames is coded too; ending it may fill and code the batch,
  // hence the separate check next.
  if (!group_frames_.empty()) end_group();
  if (!batch_.empty()) code_batch();
  // Reached when first_group lies past the input: 40 frames make 3 groups, so first_group 5 codes
  // none.
  if (coded_ == 0)
    throw Invalid("the clip holds only " + std::to_string(groups_seen_) + " groups, fewer than its part asks for");
  finished_ = true;
  // An open-ended part counts up to its end, so end_group 10 gives 160; otherwise the count
  // includes the frames of skipped groups.
  clip_.total_frames = clip_.open_end ? settings_.end_group * 16 : static_cast<uint32_t>(frames_);
  if (clip_.version == 1)
    write(Clip_Bytes(clip_));
  else
    write(V2_End(clip_, offsets_, file_bytes_));
}

double Clip_Encoder::psnr_reached() const {
  // The minimum that code_batch() keeps; it stays at 1e300 if no group reported frame errors.
  if (settings_.coding.psnr_kind == Psnr_Kind::each_group) return worst_group_psnr_;
  return Psnr_Of(clip_.format, frame_errors_, settings_.coding.psnr_kind);
}

std::string Clip_Encoder::take_output() {
  std::string out;
  out.swap(output_);
  return out;
}

} // namespace lg_clip
