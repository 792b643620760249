// A clip encoded as its frames arrive: frames gather into groups of 16, groups into batches coded on
// the worker threads, and (version 2) each batch's records are handed out as soon as they are coded,
// so memory stays bounded whatever the clip's length. Version 1 keeps every group until the end, where
// its index must stand first.
#ifndef LG_CLIP_ENCODER_H
#define LG_CLIP_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_file.h"
#include "clip_group_coding.h"

namespace lg_clip {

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
  void end_group();
  void code_batch();
  void write(const std::string &bytes);

  Clip_Encoder_Settings settings_;
  Clip_File clip_; // the header fields; version 1 also keeps every group here
  std::vector<Frame> group_frames_;
  std::vector<std::vector<Frame>> batch_;
  uint32_t batch_first_ = 0; // number of the batch's first group
  uint32_t groups_seen_ = 0; // groups of the input ended so far, in range or not
  std::string output_;
  uint64_t file_bytes_ = 0;
  std::vector<uint64_t> offsets_;
  uint64_t frames_ = 0;
  uint32_t coded_ = 0;
  std::vector<double> frame_errors_; // with a PSNR target: every coded frame's all-plane squared error
  double worst_group_psnr_ = 1e300;
  bool started_ = false, finished_ = false;
};

} // namespace lg_clip

#endif
