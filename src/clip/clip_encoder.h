// A clip encoded as its frames arrive: frames gather into groups of 16, each group is coded on a helper
// thread while the next frames come in, and (versions 2 and 3) the records are handed out in order as soon as
// they are coded. At most two groups per thread are in flight, so memory stays bounded whatever the
// clip's length. Version 1 keeps every group until the end, where its index must stand first.
#ifndef LG_CLIP_ENCODER_H
#define LG_CLIP_ENCODER_H

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "clip_file.h"
#include "clip_group_coding.h"

namespace lossy_gray::detail::lg_clip {

class Background_Jobs;

struct Clip_Encoder_Settings {
  Clip_Format format;
  Encode_Settings coding;
  int threads = 1;
  uint32_t first_group = 0; // from 0: groups before it are skipped (a part of a clip)
  uint32_t end_group = 0;   // groups from it on are not coded and make the part open-ended; 0: none
  int version = newest_clip_version;
};

class Clip_Encoder {
public:
  // Throws Clip_Failure (invalid argument) for settings that cannot be coded.
  explicit Clip_Encoder(const Clip_Encoder_Settings &settings);
  Clip_Encoder(const Clip_Encoder &) = delete;
  Clip_Encoder &operator=(const Clip_Encoder &) = delete;
  ~Clip_Encoder();
  void set_metadata(const std::string &key, const std::string &value);
  void push(Frame frame);
  void finish();
  // The file bytes made since the last call.
  std::string take_output();
  uint64_t frames() const { return frames_; }
  // With a PSNR target, after finish: the PSNR the clip got by the target's measure (as decoded), and
  // whether it reaches the target.
  double psnr_reached() const;
  double target() const { return settings_.coding.psnr_target; }
  bool finished() const { return finished_; }
  bool psnr_target_met() const { return psnr_reached() >= settings_.coding.psnr_target; }
  uint32_t groups_coded() const { return coded_; }

private:
  // A group handed to the helpers, kept in order until its record is written.
  struct Group_Job {
    uint32_t number = 0;
    int frames = 0;
    std::vector<Frame> input;
    Clip_Group coded;
    Psnr_Outcome outcome; // with a PSNR target
    std::future<void> done;
  };
  void end_group();
  void write_coded(size_t keep);
  void write(const std::string &bytes);

  Clip_Encoder_Settings settings_;
  Clip_File clip_; // the header fields; version 1 also keeps every group here
  std::vector<Frame> group_frames_;
  std::deque<std::unique_ptr<Group_Job>> in_flight_;
  size_t window_ = 1;        // groups in flight at most
  uint32_t next_number_ = 0; // number of the next group to code
  uint32_t groups_seen_ = 0; // groups of the input ended so far, in range or not
  std::string output_;
  uint64_t file_bytes_ = 0;
  std::vector<Record_Place> places_;
  uint64_t frames_ = 0;
  uint32_t coded_ = 0;
  std::vector<double> frame_errors_; // with a PSNR target: every coded frame's all-plane squared error
  double worst_group_psnr_ = 1e300;
  bool started_ = false, finished_ = false;
  // Last: its helpers stop before the groups they code go.
  std::unique_ptr<Background_Jobs> jobs_;
};

} // namespace lossy_gray::detail::lg_clip

#endif
