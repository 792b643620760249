// clip3d's hold on the library's C interface: handles that free themselves, frames moved to and from
// the library's pictures, and every failure turned into a Clip_Error naming the file.
#ifndef CLIP3D_CLIP_LIBRARY_H
#define CLIP3D_CLIP_LIBRARY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lossy_gray/lossy_gray.h"
#include "stream_metadata.h"
#include "url_files.h"
#include "video_format.h"

namespace clip3d {

// Throws File_Error(name, message) unless status is LG_OK (std::bad_alloc for LG_ERROR_OUT_OF_MEMORY).
void Check(lg_status status, const std::string &name, const char *message);
// The same with the decoder's message, taken once the call that failed has set it.
void Check(lg_status status, const std::string &name, const lg_decoder *d);

// The frame size, depth, layout and frame rate of `f` into the encoder's settings.
void Set_Format(const Video_Format &f, lg_encoder_settings *settings);

// One frame's planes in the library's sample layout (bytes at depth 8, 16-bit words above).
class Picture {
public:
  explicit Picture(const Video_Format &f);
  void load(const Frame &frame);
  void store(Frame *frame) const;
  lg_picture *get();

private:
  Video_Format format_;
  std::vector<std::vector<unsigned char>> planes_;
  lg_picture picture_{};
};

class Clip_Encoder {
public:
  // `name` is the output's, for messages.
  Clip_Encoder(const lg_encoder_settings &settings, const std::string &name);
  Clip_Encoder(const Clip_Encoder &) = delete;
  Clip_Encoder &operator=(const Clip_Encoder &) = delete;
  void set_metadata(const std::string &key, const std::string &value);
  void push(const Frame &frame);
  void finish();
  // The file bytes made since the last call.
  std::string take_output();
  uint64_t frames() const { return lg_encoder_frames(encoder_); }
  uint32_t groups() const { return lg_encoder_groups_coded(encoder_); }
  // With a target PSNR, after finish: the PSNR got by the target's measure and whether it reaches it.
  void psnr_result(double *psnr, bool *reached) const;

private:
  struct Free {
    void operator()(lg_encoder *e) const { lg_encoder_destroy(e); }
  };
  // Owned from its creation on: a constructor that fails after it still frees it.
  std::unique_ptr<lg_encoder, Free> handle_;
  lg_encoder *encoder_ = nullptr;
  std::string name_;
  Picture picture_;
};

// A clip file read whole and checked, as the library's decoder holds it.
class Clip_Decoder {
public:
  // Reads and checks the file at `path` ("-": standard input); throws Clip_Error naming it. A file cut
  // short or with a damaged group is refused unless `incomplete` is Incomplete::allowed; what is missing
  // is then in problem() (damaged groups are in their group info).
  enum class Incomplete { refused, allowed };
  explicit Clip_Decoder(const std::string &path, Incomplete incomplete = Incomplete::refused);
  Clip_Decoder(const Clip_Decoder &) = delete;
  Clip_Decoder &operator=(const Clip_Decoder &) = delete;
  // From bytes in memory, named `name` in messages.
  Clip_Decoder(const std::string &bytes, const std::string &name, Incomplete incomplete = Incomplete::refused);
  // A clip file on a server, read by byte ranges (clip_ranges.cpp): its trailer, header and index at
  // first, then what the fetch calls ask for. `name` is its URL.
  // A damaged group the fetch calls bring is refused unless `incomplete` is allowed.
  Clip_Decoder(std::unique_ptr<Url_File> file, const std::string &name, Incomplete incomplete = Incomplete::refused);
  bool remote() const { return file_ != nullptr; }
  // What a read of every group at `rate` needs (LG_RATE_ALL: everything), or the records' own fields
  // alone; on a remote clip, fetched and fed. A local clip holds it all already.
  void fetch_rate(double rate);
  void fetch_heads();
  // The file's length (of a remote clip too).
  uint64_t file_size() const;
  // "fetched N bytes of M ... from URL": a remote clip's line for the command's end ("" for a local one).
  std::string fetched_text() const;
  // "" for a whole file (its groups sound or not); else the library's word on what is missing.
  const std::string &problem() const { return problem_; }

  const lg_clip_info &info() const { return info_; }
  const Video_Format &format() const { return format_; }
  lg_group_info group(uint32_t index) const;
  // Bytes of group `index`'s record (its fields included) a read at `rate` takes.
  uint64_t group_bytes(uint32_t index, double rate) const;
  bool is_part() const { return info_.first_group != 1 || info_.open_end != 0; }
  // The file's bytes; of a remote clip, those fetched at their places and zero bytes between them.
  const std::string &bytes() const;
  uint32_t metadata_count() const { return lg_decoder_metadata_count(decoder_); }
  std::pair<const char *, const char *> metadata(uint32_t index) const;
  // The metadata block as clip3d's outputs take it, with the clip's frame rate.
  Stream_Metadata stream_metadata() const;
  void set_limits(const lg_limits &limits);
  void set_threads(int threads);
  // Frames of 1/scale the size and 1/frame_step the frame rate from then on: info(), format(), group()
  // and read() follow.
  void set_reduction(uint32_t scale, uint32_t frame_step);
  // Frames first .. first + count - 1 at `rate` (each group at most at the rate its bytes allow).
  lg_read_result read(uint64_t first, uint32_t count, double rate, std::vector<Frame> *frames);

private:
  void open(Incomplete incomplete);
  void load_info();
  // Fetches and feeds the ranges `plan` names until it names none.
  void fetch(const std::function<lg_status(lg_range *, size_t, size_t *)> &plan);
  struct Free {
    void operator()(lg_decoder *d) const { lg_decoder_destroy(d); }
  };
  std::unique_ptr<lg_decoder, Free> handle_;
  lg_decoder *decoder_ = nullptr;
  std::string name_;
  std::string bytes_;
  std::string problem_;
  lg_clip_info info_{};
  Video_Format format_;
  std::vector<Picture> pictures_; // of format_, kept from read to read: no fresh buffers per batch
  std::unique_ptr<Url_File> file_; // of a remote clip
  std::vector<std::pair<uint64_t, std::string>> pieces_; // what it fetched, for bytes()
  mutable std::string remote_bytes_; // bytes() of a remote clip, laid out on the first call
  Incomplete incomplete_ = Incomplete::refused;
};

// The whole-file operations, on files named for messages.
std::string Cut_Clip(const std::string &bytes, double rate, int threads, const std::string &name);
std::string Join_Clips(const std::vector<std::string> &parts, const std::vector<std::string> &names);
std::string Extract_Stream(const std::string &bytes, uint32_t group, int plane, const std::string &name);

} // namespace clip3d

#endif
