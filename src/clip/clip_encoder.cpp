// Frames to groups to coded groups (on the helpers) to clip file bytes.
#include "clip_encoder.h"

#include <algorithm>
#include <chrono>

#include "background_jobs.h"
#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_psnr_target.h"
#include "clip_rate.h"

namespace lossy_gray::detail::lg_clip {

// Turns frames pushed one at a time into clip file bytes that the caller collects with
// take_output. push gathers frames, end_group hands each group of the wanted range to jobs_, and
// write_coded takes finished jobs off the front of in_flight_, so records keep the input's order
// whichever helper ends first. Metadata must come before the first push, and finish must follow
// the last one, since it codes a short last group and writes the index; version 1 gives no bytes
// until then.
Clip_Encoder::Clip_Encoder(const Clip_Encoder_Settings &settings) : settings_(settings) {
  const std::string problem = Format_Problem(settings.format);
  if (!problem.empty()) throw Invalid(problem);
  Encoding_Rate(settings.coding.rate);
  // Written as a negated range so that a NaN target is refused too.
  if (!(settings.coding.psnr_target >= 0 && settings.coding.psnr_target <= 200))
    throw Invalid("target PSNR must be 0 (none) or up to 200 dB");
  if (settings.coding.smoothing < 0 || settings.coding.smoothing > 7) throw Invalid("smoothing must be 0 to 7");
  if (settings.version < 1 || settings.version > 3) throw Invalid("clip file version must be 1, 2 or 3");
  if (settings.end_group != 0 && settings.end_group <= settings.first_group)
    throw Invalid("the last group of a part must not come before its first");
  if (settings_.threads < 1) settings_.threads = Default_Threads();
  // Version 1 records no rate per plane, so its planes keep the uniform rule's.
  if (settings.version == 1) settings_.coding.allocation = Allocation::uniform;
  settings_.coding.layered = settings.version == 3;
  clip_.version = settings.version;
  clip_.format = settings.format;
  clip_.smoothing = settings.coding.smoothing;
  clip_.rate = settings.coding.rate;
  clip_.first_group = settings.first_group;
  next_number_ = settings.first_group;
  // One thread: the caller codes each group as it ends. More: that many helpers code while the
  // caller reads, each with a second group waiting.
  const int helpers = settings_.threads > 1 ? settings_.threads : 0;
  // With 4 threads there are 4 helpers and up to 8 groups in flight; with 1 there is no helper and
  // the window is 2.
  window_ = 2 * static_cast<size_t>(settings_.threads);
  jobs_ = std::make_unique<Background_Jobs>(helpers);
}

Clip_Encoder::~Clip_Encoder() = default;

void Clip_Encoder::set_metadata(const std::string &key, const std::string &value) {
  if (started_) throw Invalid("metadata must come before the first frame");
  if (key.empty() || key.size() > 255 || value.size() > 65535)
    throw Invalid("metadata keys are 1 to 255 bytes and values at most 65535");
  for (auto &pair : clip_.metadata)
    if (pair.first == key) {
      pair.second = value;
      return;
    }
  if (clip_.metadata.size() == 65535) throw Invalid("at most 65535 metadata pairs");
  clip_.metadata.emplace_back(key, value);
}

void Clip_Encoder::write(const std::string &bytes) {
  output_ += bytes;
  // Not reset when take_output empties output_, so it stays the file offset of the next byte,
  // which the record places and the index depend on.
  file_bytes_ += bytes.size();
}

void Clip_Encoder::push(Frame frame) {
  if (finished_) throw Invalid("no frame may follow the end of the clip");
  // The head holds the metadata, so set_metadata refuses changes once it is out.
  if (!started_ && clip_.version != 1) write(Streamed_Head(clip_));
  if (frames_ == UINT32_MAX) throw Invalid("a clip holds at most 4294967295 frames");
  started_ = true;
  ++frames_;
  // Frames past the range are counted but dropped. With first_group 2 and end_group 4, frames 32
  // to 63 are coded and frame 64 sets open_end; an input of exactly 64 frames leaves it false.
  if (settings_.end_group != 0 && groups_seen_ >= settings_.end_group) {
    clip_.open_end = true; // the clip goes on past this part
    return;
  }
  group_frames_.push_back(std::move(frame));
  if (group_frames_.size() == 16) end_group();
  write_coded(window_);
}

void Clip_Encoder::end_group() {
  if (groups_seen_++ >= settings_.first_group) {
    in_flight_.push_back(std::make_unique<Group_Job>());
    // The job sits behind a unique_ptr, so this reference, which the task keeps, stays valid while
    // the deque grows and shrinks.
    Group_Job &g = *in_flight_.back();
    g.number = next_number_++;
    g.frames = static_cast<int>(group_frames_.size());
    g.input = std::move(group_frames_);
    try {
      g.done = jobs_->submit([this, &g] {
        g.coded = Encode_Group(settings_.format, g.input, settings_.coding, g.number, &g.outcome);
        g.input = std::vector<Frame>(); // the frames are not needed any more
      });
    } catch (...) {
      // A job whose submit threw has no future to wait on, so it must not stay in the queue.
      in_flight_.pop_back();
      throw;
    }
    write_coded(window_ - 1); // room for the next group
  }
  group_frames_.clear();
}

// Writes the records of the groups coded, in order; waits for the first ones while more than `keep`
// groups are in flight. A group's failure comes back here.
void Clip_Encoder::write_coded(size_t keep) {
  while (!in_flight_.empty()) {
    if (in_flight_.size() <= keep &&
        in_flight_.front()->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    const std::unique_ptr<Group_Job> g = std::move(in_flight_.front());
    in_flight_.pop_front();
    g->done.get();
    const Psnr_Outcome &o = g->outcome;
    frame_errors_.insert(frame_errors_.end(), o.frame_errors.begin(), o.frame_errors.end());
    if (!o.frame_errors.empty())
      worst_group_psnr_ = std::min(worst_group_psnr_, Psnr_Of(clip_.format, o.frame_errors, Psnr_Kind::clip));
    if (clip_.version == 1) {
      clip_.groups.push_back(std::move(g->coded));
    } else {
      Record_Place place;
      place.offset = file_bytes_;
      write(Group_Record(clip_, g->number, g->frames, g->coded, &place));
      places_.push_back(place);
    }
    ++coded_;
  }
}

void Clip_Encoder::finish() {
  if (finished_) throw Invalid("the clip is already finished");
  if (frames_ == 0) throw Invalid("no frame was given");
  if (!group_frames_.empty()) end_group();
  // Waits for every group, so coded_, places_ and file_bytes_ are final before the end of the file
  // is made from them.
  write_coded(0);
  if (coded_ == 0)
    throw Invalid("the clip holds only " + std::to_string(groups_seen_) + " groups, fewer than its part asks for");
  finished_ = true;
  clip_.total_frames = clip_.open_end ? settings_.end_group * 16 : static_cast<uint32_t>(frames_);
  if (clip_.version == 1)
    write(Clip_Bytes(clip_));
  else
    write(End_Index(clip_, places_, file_bytes_));
}

// For each_group this is the lowest PSNR of any coded group; the other kinds are worked out from
// the errors of all coded frames together.
double Clip_Encoder::psnr_reached() const {
  if (settings_.coding.psnr_kind == Psnr_Kind::each_group) return worst_group_psnr_;
  return Psnr_Of(clip_.format, frame_errors_, settings_.coding.psnr_kind);
}

std::string Clip_Encoder::take_output() {
  std::string out;
  out.swap(output_);
  return out;
}

} // namespace lossy_gray::detail::lg_clip
