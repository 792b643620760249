// The C interface wrapped for clip3d's commands.
#include "clip_library.h"

#include <cstring>

#include "byte_source.h"
#include "clip_error.h"

namespace clip3d {

namespace {

// An lg_buffer's bytes as a string, the buffer freed.
std::string Take_Buffer(lg_buffer *buffer) {
  // Built from pointer and size, so zero bytes within the data are kept. The copy must come before
  // the free.
  std::string bytes(reinterpret_cast<const char *>(buffer->data), buffer->size);
  lg_buffer_free(buffer);
  return bytes;
}

// Owns one library context for the length of a call. It cannot be copied, since both copies would
// destroy the same handle.
class Context {
public:
  explicit Context(int threads = 0) {
    if (lg_context_create(&context_) != LG_OK) throw std::bad_alloc();
    lg_context_set_threads(context_, threads);
  }
  ~Context() { lg_context_destroy(context_); }
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  lg_context *get() { return context_; }

private:
  lg_context *context_ = nullptr;
};

} // namespace

// Turns a status into an exception. Running out of memory becomes bad_alloc, so a caller can tell
// it from a Clip_Error about the named file; the overloads below fetch the text from their handle
// and end up here.
void Check(lg_status status, const std::string &name, const char *message) {
  if (status == LG_OK) return;
  if (status == LG_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  throw File_Error(name, message);
}

// The handle's message is taken once the call that failed has set it.
void Check(lg_status status, const std::string &name, const lg_encoder *e) { Check(status, name, lg_encoder_message(e)); }
void Check(lg_status status, const std::string &name, const lg_decoder *d) { Check(status, name, lg_decoder_message(d)); }
void Check(lg_status status, const std::string &name, const lg_context *c) { Check(status, name, lg_context_message(c)); }

// Fills in only the picture format and frame rate; the other settings stay as the caller left
// them.
void Set_Format(const Video_Format &f, lg_encoder_settings *settings) {
  settings->width = static_cast<uint32_t>(f.width);
  settings->height = static_cast<uint32_t>(f.height);
  settings->depth = static_cast<uint32_t>(f.depth);
  settings->chroma = static_cast<int32_t>(f.chroma);
  settings->fps_num = f.rate_num;
  settings->fps_den = f.rate_den;
}

// Allocates every plane once, in bytes: samples times bytes per sample. load, store and get rely
// on these sizes.
Picture::Picture(const Video_Format &f) : format_(f), planes_(static_cast<size_t>(f.planes())) {
  for (int p = 0; p < f.planes(); ++p) {
    const size_t i = static_cast<size_t>(p);
    planes_[i].resize(f.plane_samples(p) * static_cast<size_t>(f.bytes_per_sample()));
  }
}

lg_picture *Picture::get() {
  // Pointed at the planes each time: a copied Picture has planes of its own.
  for (int p = 0; p < format_.planes(); ++p) {
    picture_.plane[p] = planes_[static_cast<size_t>(p)].data();
    // The stride is in bytes and the rows have no padding: a plane 1920 wide with 2 bytes per
    // sample has a stride of 3840.
    picture_.stride[p] = static_cast<ptrdiff_t>(format_.plane_width(p)) * format_.bytes_per_sample();
  }
  return &picture_;
}

// Frames hold 16-bit samples at any depth, so one-byte formats are narrowed here and store widens
// them again. The frame must have this picture's format, as the copy goes by the frame's own plane
// sizes.
void Picture::load(const Frame &frame) {
  for (size_t p = 0; p < planes_.size(); ++p) {
    const std::vector<uint16_t> &in = frame.planes[p];
    if (format_.bytes_per_sample() == 2) {
      std::memcpy(planes_[p].data(), in.data(), in.size() * 2);
    } else {
      // Keeps the low 8 bits, which is the whole value only for samples up to 255.
      for (size_t i = 0; i < in.size(); ++i) planes_[p][i] = static_cast<unsigned char>(in[i]);
    }
  }
}

// Resizes the frame's planes to fit, so the caller may pass an empty frame or reuse an earlier
// one.
void Picture::store(Frame *frame) const {
  frame->planes.resize(planes_.size());
  for (size_t p = 0; p < planes_.size(); ++p) {
    std::vector<uint16_t> &out = frame->planes[p];
    if (format_.bytes_per_sample() == 2) {
      // The buffer is counted in bytes and the frame in samples, hence the half.
      out.resize(planes_[p].size() / 2);
      std::memcpy(out.data(), planes_[p].data(), planes_[p].size());
    } else {
      out.assign(planes_[p].begin(), planes_[p].end());
    }
  }
}

// Picture needs a Video_Format, so the lambda rebuilds one from the settings, the reverse of
// Set_Format. The frame rate is left out because plane sizes do not depend on it.
Clip_Encoder::Clip_Encoder(const lg_encoder_settings &settings, const std::string &name)
    : name_(name), picture_([&] {
        Video_Format f;
        f.width = static_cast<int>(settings.width);
        f.height = static_cast<int>(settings.height);
        f.depth = static_cast<int>(settings.depth);
        f.chroma = static_cast<Chroma>(settings.chroma);
        return f;
      }()) {
  if (lg_encoder_create(&encoder_) != LG_OK) throw std::bad_alloc();
  // Handed to handle_ before the start is checked: if Check throws, this object's destructor does
  // not run, but that of the finished member does.
  handle_.reset(encoder_);
  Check(lg_encoder_start(encoder_, &settings), name_, encoder_);
}

void Clip_Encoder::set_metadata(const std::string &key, const std::string &value) {
  Check(lg_encoder_set_metadata(encoder_, key.c_str(), value.c_str()), name_, encoder_);
}

// Copies the frame into the one picture_ kept for the encoder, so no plane buffers are allocated
// per frame.
void Clip_Encoder::push(const Frame &frame) {
  picture_.load(frame);
  Check(lg_encoder_push_frame(encoder_, picture_.get()), name_, encoder_);
}

void Clip_Encoder::finish() { Check(lg_encoder_finish(encoder_), name_, encoder_); }

// Both results pass through Check first, so *reached is left untouched when the call fails.
void Clip_Encoder::psnr_result(double *psnr, bool *reached) const {
  int32_t met = 0;
  Check(lg_encoder_psnr_result(encoder_, psnr, &met), name_, encoder_);
  *reached = met != 0;
}

// Returns a copy, so the string does not depend on the encoder's own memory. The size comes from
// the library, as the output is binary and may contain zero bytes.
std::string Clip_Encoder::take_output() {
  const uint8_t *data = nullptr;
  size_t size = 0;
  Check(lg_encoder_take_output(encoder_, &data, &size), name_, encoder_);
  return std::string(reinterpret_cast<const char *>(data), size);
}

// Both constructors keep the clip in bytes_ and leave the rest to open, so a file and bytes from
// elsewhere go through the same checks.
Clip_Decoder::Clip_Decoder(const std::string &path, Incomplete incomplete)
    : name_(File_Name(path)), bytes_(Read_Whole_File(path)) {
  open(incomplete);
}

Clip_Decoder::Clip_Decoder(const std::string &bytes, const std::string &name, Incomplete incomplete)
    : name_(name), bytes_(bytes) {
  open(incomplete);
}

// Feeds all the bytes, then asks feed_end whether they make a whole clip. A failing end either
// throws or, when incomplete clips are allowed and a header was read, goes on; problem_ then holds
// the message, except for a corrupt end.
void Clip_Decoder::open(Incomplete incomplete) {
  const char *hint = " (clip3d decode --partial writes what it holds)";
  if (lg_decoder_create(&decoder_) != LG_OK) throw std::bad_alloc();
  handle_.reset(decoder_);
  Check(lg_decoder_feed(decoder_, bytes_.data(), bytes_.size()), name_, decoder_);
  const lg_status end = lg_decoder_feed_end(decoder_);
  if (end == LG_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  if (end != LG_OK) {
    // Copied into a string at once, because the lg_decoder_info call below may change the
    // decoder's message.
    const std::string problem = lg_decoder_message(decoder_);
    lg_clip_info header;
    // This header only serves to test whether one is there; load_info asks again and keeps the
    // result.
    lg_clip_info_init(&header);
    // Without even a header there is nothing to give back.
    if (incomplete == Incomplete::refused || lg_decoder_info(decoder_, &header) != LG_OK)
      throw File_Error(name_, problem + (end == LG_ERROR_NEED_MORE_DATA || end == LG_ERROR_CORRUPT ? hint : ""));
    // After bytes the decoder took, a corrupt end is a whole file with damaged groups, which every
    // command names group by group: the file itself lacks nothing.
    if (end != LG_ERROR_CORRUPT) problem_ = problem;
  }
  load_info();
}

// Refreshes info_ and format_ from the decoder. It runs at opening and after each change of
// reduction, and the kept pictures go because their planes were sized for the old format.
void Clip_Decoder::load_info() {
  pictures_.clear(); // the format may change
  lg_clip_info_init(&info_);
  Check(lg_decoder_info(decoder_, &info_), name_, decoder_);
  format_.width = static_cast<int>(info_.width);
  format_.height = static_cast<int>(info_.height);
  format_.depth = static_cast<int>(info_.depth);
  format_.chroma = static_cast<Chroma>(info_.chroma);
  format_.rate_num = info_.fps_num;
  format_.rate_den = info_.fps_den;
}

lg_group_info Clip_Decoder::group(uint32_t index) const {
  lg_group_info group;
  // The structure is initialised before the library fills it, as with the other lg_ structures
  // here.
  lg_group_info_init(&group);
  Check(lg_decoder_group_info(decoder_, index, &group), name_, decoder_);
  return group;
}

uint64_t Clip_Decoder::group_bytes(uint32_t index, double rate) const {
  uint64_t bytes = 0;
  Check(lg_decoder_group_bytes(decoder_, index, rate, &bytes), name_, decoder_);
  return bytes;
}

std::pair<const char *, const char *> Clip_Decoder::metadata(uint32_t index) const {
  // Both start as empty strings, so the pair never holds null just because the call set nothing.
  const char *key = "", *value = "";
  lg_decoder_metadata(decoder_, index, &key, &value);
  return {key, value};
}

// Gathers the pairs into one structure. The frame rate is written after From_Pairs, so the clip's
// own info decides it whatever the pairs say.
Stream_Metadata Clip_Decoder::stream_metadata() const {
  Metadata_Pairs pairs;
  for (uint32_t i = 0; i < metadata_count(); ++i) pairs.emplace_back(metadata(i));
  Stream_Metadata m = From_Pairs(pairs);
  m.rate_num = info_.fps_num;
  m.rate_den = info_.fps_den;
  return m;
}

void Clip_Decoder::set_limits(const lg_limits &limits) {
  Check(lg_decoder_set_limits(decoder_, &limits), name_, decoder_);
}

void Clip_Decoder::set_threads(int threads) {
  Check(lg_decoder_set_threads(decoder_, threads), name_, decoder_);
}

void Clip_Decoder::set_reduction(uint32_t scale, uint32_t frame_step) {
  Check(lg_decoder_set_reduction(decoder_, scale, frame_step), name_, decoder_);
  // The decoder now reports the reduced format, and read sizes its pictures by format_, so it must
  // be reloaded before the next read.
  load_info();
}

// Decodes into pictures_, which grows to the largest count asked and is kept between calls, then
// copies the samples out into frames.
lg_read_result Clip_Decoder::read(uint64_t first, uint32_t count, double rate, std::vector<Frame> *frames) {
  while (pictures_.size() < count) pictures_.emplace_back(format_);
  std::vector<lg_picture> views;
  // Each view holds pointers into the planes of its picture, so pictures_ must have reached its
  // full size before the first view is taken and must not change until the call returns.
  for (uint32_t i = 0; i < count; ++i) views.push_back(*pictures_[i].get());
  lg_read_result result;
  lg_read_result_init(&result);
  Check(lg_decoder_read_frames(decoder_, first, count, rate, views.data(), &result), name_, decoder_);
  // Sized by the count asked for, not by what the result reports; a caller has to consult the
  // returned result as well.
  frames->resize(count);
  for (uint32_t i = 0; i < count; ++i) pictures_[i].store(&(*frames)[i]);
  return result;
}

// Works from bytes to bytes in a context of its own, so nothing is shared between calls. A failure
// throws under the given name before out is taken.
std::string Cut_Clip(const std::string &bytes, double rate, int threads, const std::string &name) {
  Context context(threads);
  lg_buffer out{};
  Check(lg_clip_cut(context.get(), bytes.data(), bytes.size(), rate, &out), name, context.get());
  return Take_Buffer(&out);
}

// Builds three parallel arrays for the C call, so names needs an entry for every part. The arrays
// only point into parts and names, which must stay unchanged until the call returns.
std::string Join_Clips(const std::vector<std::string> &parts, const std::vector<std::string> &names) {
  Context context;
  std::vector<const void *> data;
  std::vector<size_t> sizes;
  std::vector<const char *> name_texts;
  for (size_t i = 0; i < parts.size(); ++i) {
    data.push_back(parts[i].data());
    sizes.push_back(parts[i].size());
    name_texts.push_back(names[i].c_str());
  }
  lg_buffer out{};
  const lg_status status = lg_clip_join_named(context.get(), data.data(), sizes.data(), name_texts.data(), parts.size(), &out);
  // Not passed through Check, which would put a single file name before the message; memory errors
  // are therefore sorted out here by hand.
  if (status == LG_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  if (status != LG_OK) throw Clip_Error(lg_context_message(context.get())); // names the part itself
  return Take_Buffer(&out);
}

// Returns the stream of one plane of one group. The indices go to the library as given, and a
// refusal comes back as its message under the given name.
std::string Extract_Stream(const std::string &bytes, uint32_t group, int plane, const std::string &name) {
  Context context;
  lg_buffer out{};
  Check(lg_clip_extract(context.get(), bytes.data(), bytes.size(), group, plane, &out), name,
        context.get());
  return Take_Buffer(&out);
}

} // namespace clip3d
