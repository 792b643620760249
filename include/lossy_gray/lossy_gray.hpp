/* C++17 over the C interface of the lossy_gray library (lossy_gray.h), header only: the handles as
 * objects that free themselves, byte and sample ranges as spans (a pointer and a size), and every
 * failure thrown as lg::Failure carrying the status and the handle's message. Everything the C header
 * declares (settings structures, constants, status codes) is used as it is; this header adds no
 * behaviour of its own, so the C header's words hold here too.
 *
 * The group codec's C++ header (codec.h) is a different, advanced interface for the library's own
 * programs; this one is the stable one.
 */
#ifndef LOSSY_GRAY_LOSSY_GRAY_HPP
#define LOSSY_GRAY_LOSSY_GRAY_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lossy_gray.h"

namespace lg {

/* A failure of the library: the status and the message of the call that failed. */
class Failure : public std::runtime_error {
public:
  Failure(lg_status status, const std::string &message)
      : std::runtime_error(message.empty() ? std::string(lg_status_text(status)) : message), status_(status) {}
  lg_status status() const noexcept { return status_; }

private:
  lg_status status_;
};

/* A view of count elements at data, owned by someone else. */
template <class T> class Span {
public:
  constexpr Span() noexcept = default;
  constexpr Span(T *data, size_t size) noexcept : data_(data), size_(size) {}
  template <class C>
  Span(C &container) noexcept : data_(container.data()), size_(container.size()) {} // NOLINT: a view converts freely
  constexpr T *data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr T *begin() const noexcept { return data_; }
  constexpr T *end() const noexcept { return data_ + size_; }
  constexpr T &operator[](size_t i) const noexcept { return data_[i]; }

private:
  T *data_ = nullptr;
  size_t size_ = 0;
};
using Bytes = Span<const uint8_t>;

namespace detail {

inline void Check(lg_status status, const char *message) {
  if (status != LG_OK) throw Failure(status, message != nullptr ? message : "");
}

template <class H, void (*Destroy)(H *)> struct Deleter {
  void operator()(H *h) const noexcept { Destroy(h); }
};

template <class H> H *Created(lg_status (*create)(H **)) {
  H *h = nullptr;
  Check(create(&h), "");
  return h;
}

} // namespace detail

inline unsigned version() { return lg_version(); }
inline std::string version_string() { return lg_version_string(); }

/* The size of plane `plane` (0 Y, 1 U, 2 V) of a width x height frame in the given lg_chroma layout. */
inline std::pair<uint32_t, uint32_t> plane_size(uint32_t width, uint32_t height, int32_t chroma, int plane) {
  uint32_t w = 0, h = 0;
  detail::Check(lg_plane_size(width, height, chroma, plane, &w, &h), "no such plane");
  return {w, h};
}

/* lg_psnr: the PSNR of frames from their summed squared errors (an lg_psnr_summary). */
inline double psnr(Span<const double> squared_errors, uint64_t frame_samples, double peak,
                   int32_t summary = LG_PSNR_OF_MEAN) {
  double value = 0;
  detail::Check(lg_psnr(squared_errors.data(), squared_errors.size(), frame_samples, peak, summary, &value),
                "PSNR of frames: no frames, or a count, peak or summary out of range");
  return value;
}

/* Settings structures with their defaults (the *_init calls). */
inline lg_encoder_settings encoder_settings() {
  lg_encoder_settings s;
  lg_encoder_settings_init(&s);
  return s;
}
inline lg_limits limits() {
  lg_limits l;
  lg_limits_init(&l);
  return l;
}

/* Bytes the library handed over, freed with the object. */
class Buffer {
public:
  Buffer() noexcept = default;
  Buffer(Buffer &&other) noexcept : b_(other.b_) { other.b_ = lg_buffer(); }
  Buffer &operator=(Buffer &&other) noexcept {
    if (this != &other) {
      lg_buffer_free(&b_);
      b_ = other.b_;
      other.b_ = lg_buffer();
    }
    return *this;
  }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() { lg_buffer_free(&b_); }

  const uint8_t *data() const noexcept { return b_.data; }
  size_t size() const noexcept { return b_.size; }
  Bytes bytes() const noexcept { return {b_.data, b_.size}; }
  std::vector<uint8_t> copy() const { return std::vector<uint8_t>(b_.data, b_.data + b_.size); }
  lg_buffer *out() noexcept { // for a C call that fills it
    lg_buffer_free(&b_);
    return &b_;
  }

private:
  lg_buffer b_ = lg_buffer();
};

/* A frame in memory of its own, shaped for a clip: every plane's samples row after row (uint8_t at depth
 * 8, uint16_t above), handed to the library as an lg_picture or lg_input_picture. */
class Picture {
public:
  Picture(uint32_t width, uint32_t height, uint32_t depth, int32_t chroma) : wide_(depth > 8) {
    const int planes = chroma == LG_CHROMA_MONO ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
      const std::pair<uint32_t, uint32_t> size = plane_size(width, height, chroma, p);
      widths_.push_back(size.first);
      heights_.push_back(size.second);
      samples_.emplace_back(static_cast<size_t>(size.first) * size.second * (wide_ ? 2 : 1));
    }
  }
  int planes() const noexcept { return static_cast<int>(samples_.size()); }
  uint32_t width(int plane) const { return widths_.at(static_cast<size_t>(plane)); }
  uint32_t height(int plane) const { return heights_.at(static_cast<size_t>(plane)); }
  unsigned sample(int plane, uint32_t x, uint32_t y) const {
    const size_t i = static_cast<size_t>(y) * width(plane) + x;
    const std::vector<uint8_t> &s = samples_.at(static_cast<size_t>(plane));
    if (!wide_) return s.at(i);
    uint16_t v;
    std::memcpy(&v, &s.at(2 * i), 2);
    return v;
  }
  void set(int plane, uint32_t x, uint32_t y, unsigned value) {
    const size_t i = static_cast<size_t>(y) * width(plane) + x;
    std::vector<uint8_t> &s = samples_.at(static_cast<size_t>(plane));
    if (!wide_) {
      s.at(i) = static_cast<uint8_t>(value);
      return;
    }
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(&s.at(2 * i), &v, 2);
  }
  lg_picture picture() {
    lg_picture pic = lg_picture();
    for (size_t p = 0; p < samples_.size(); ++p) {
      pic.plane[p] = samples_[p].data();
      pic.stride[p] = static_cast<ptrdiff_t>(widths_[p] * (wide_ ? 2 : 1));
    }
    return pic;
  }
  lg_input_picture input() const {
    lg_input_picture pic = lg_input_picture();
    for (size_t p = 0; p < samples_.size(); ++p) {
      pic.plane[p] = samples_[p].data();
      pic.stride[p] = static_cast<ptrdiff_t>(widths_[p] * (wide_ ? 2 : 1));
    }
    return pic;
  }

private:
  bool wide_;
  std::vector<uint32_t> widths_, heights_;
  std::vector<std::vector<uint8_t>> samples_;
};

/* lg_encoder: a clip coded from frames pushed one by one. */
class Encoder {
public:
  Encoder() : h_(detail::Created(lg_encoder_create)) {}
  explicit Encoder(const lg_encoder_settings &settings) : Encoder() { start(settings); }

  void start(const lg_encoder_settings &settings) { check(lg_encoder_start(get(), &settings)); }
  void set_metadata(const std::string &key, const std::string &value) {
    check(lg_encoder_set_metadata(get(), key.c_str(), value.c_str()));
  }
  void push(const lg_input_picture &frame) { check(lg_encoder_push_input(get(), &frame)); }
  void push(const Picture &frame) { push(frame.input()); }
  void finish() { check(lg_encoder_finish(get())); }
  /* The file bytes made since the last call; valid until the next call on this encoder. */
  Bytes take_output() {
    const uint8_t *data = nullptr;
    size_t size = 0;
    check(lg_encoder_take_output(get(), &data, &size));
    return {data, size};
  }
  /* take_output appended to `file`. */
  void append_output(std::vector<uint8_t> *file) {
    const Bytes b = take_output();
    file->insert(file->end(), b.begin(), b.end());
  }
  uint64_t frames() const noexcept { return lg_encoder_frames(h_.get()); }
  uint32_t groups_coded() const noexcept { return lg_encoder_groups_coded(h_.get()); }
  struct Psnr_Result {
    double psnr;
    bool reached;
  };
  Psnr_Result psnr_result() const {
    Psnr_Result r{0, false};
    int32_t reached = 0;
    check(lg_encoder_psnr_result(h_.get(), &r.psnr, &reached));
    r.reached = reached != 0;
    return r;
  }
  lg_encoder *get() const noexcept { return h_.get(); }

private:
  void check(lg_status status) const { detail::Check(status, lg_encoder_message(h_.get())); }
  std::unique_ptr<lg_encoder, detail::Deleter<lg_encoder, lg_encoder_destroy>> h_;
};

/* lg_decoder: a clip read from bytes fed at once or as they arrive. */
class Decoder {
public:
  Decoder() : h_(detail::Created(lg_decoder_create)) {}
  /* A whole file, fed and ended: throws for one cut short or damaged (feed it yourself and catch the
   * end's failure to read the groups such a file still holds). */
  explicit Decoder(Bytes whole_file) : Decoder() {
    feed(whole_file);
    feed_end();
  }

  void set_limits(const lg_limits &limits) { check(lg_decoder_set_limits(get(), &limits)); }
  void set_threads(int threads) { check(lg_decoder_set_threads(get(), threads)); }
  void set_reduction(uint32_t scale, uint32_t frame_step) {
    check(lg_decoder_set_reduction(get(), scale, frame_step));
  }
  void feed(Bytes bytes) { check(lg_decoder_feed(get(), bytes.data(), bytes.size())); }
  void feed_end() { check(lg_decoder_feed_end(get())); }
  /* Reading by byte ranges: the file's size first, then bytes at their offsets in any order. */
  void set_file_size(uint64_t size) { check(lg_decoder_set_file_size(get(), size)); }
  void feed_at(uint64_t offset, Bytes bytes) { check(lg_decoder_feed_at(get(), offset, bytes.data(), bytes.size())); }
  /* The ranges still missing for groups first .. first + count - 1 at `rate` (count 0: every group from
   * first); while the trailer, header or index are missing, those. */
  std::vector<lg_range> plan_rate(uint32_t first, uint32_t count, double rate = LG_RATE_ALL) {
    return plan([&](lg_range *r, size_t capacity, size_t *needed) {
      return lg_decoder_plan_rate(get(), first, count, rate, r, capacity, needed);
    });
  }
  /* The same for budgets[i] layer bytes of group first + i. */
  std::vector<lg_range> plan_budgets(uint32_t first, const std::vector<uint64_t> &budgets) {
    return plan([&](lg_range *r, size_t capacity, size_t *needed) {
      return lg_decoder_plan_budgets(get(), first, static_cast<uint32_t>(budgets.size()), budgets.data(), r,
                                     capacity, needed);
    });
  }
  /* Bytes of group `index`'s record a read at `rate` needs in all. */
  uint64_t group_bytes(uint32_t index, double rate) const {
    uint64_t bytes = 0;
    check(lg_decoder_group_bytes(get(), index, rate, &bytes));
    return bytes;
  }
  /* Throws (LG_ERROR_NEED_MORE_DATA) before the header has arrived. */
  lg_clip_info info() const {
    lg_clip_info i;
    lg_clip_info_init(&i);
    check(lg_decoder_info(get(), &i));
    return i;
  }
  bool has_info() const {
    lg_clip_info i;
    lg_clip_info_init(&i);
    return lg_decoder_info(get(), &i) == LG_OK;
  }
  lg_group_info group_info(uint32_t index) const {
    lg_group_info g;
    lg_group_info_init(&g);
    check(lg_decoder_group_info(get(), index, &g));
    return g;
  }
  /* Frames first .. first + pictures.size() - 1 into the pictures, at `rate` (LG_RATE_ALL: all there is). */
  lg_read_result read_frames(uint64_t first, Span<lg_picture> pictures, double rate = LG_RATE_ALL) {
    lg_read_result r;
    lg_read_result_init(&r);
    check(lg_decoder_read_frames(get(), first, static_cast<uint32_t>(pictures.size()), rate, pictures.data(), &r));
    return r;
  }
  /* One frame into a picture of the clip's (reduced) shape. */
  Picture read_frame(uint64_t index, double rate = LG_RATE_ALL, lg_read_result *result = nullptr) {
    const lg_clip_info i = info();
    Picture picture(i.width, i.height, i.depth, i.chroma);
    lg_picture pic = picture.picture();
    const lg_read_result r = read_frames(index, {&pic, 1}, rate);
    if (result != nullptr) *result = r;
    return picture;
  }
  std::vector<std::pair<std::string, std::string>> metadata() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const uint32_t n = lg_decoder_metadata_count(get());
    for (uint32_t i = 0; i < n; ++i) {
      const char *key = nullptr, *value = nullptr;
      check(lg_decoder_metadata(get(), i, &key, &value));
      pairs.emplace_back(key, value);
    }
    return pairs;
  }
  lg_decoder *get() const noexcept { return h_.get(); }

private:
  void check(lg_status status) const { detail::Check(status, lg_decoder_message(h_.get())); }
  template <class F> std::vector<lg_range> plan(F call) {
    size_t needed = 0;
    check(call(nullptr, 0, &needed));
    std::vector<lg_range> ranges(needed);
    check(call(ranges.data(), ranges.size(), &needed));
    ranges.resize(needed);
    return ranges;
  }
  std::unique_ptr<lg_decoder, detail::Deleter<lg_decoder, lg_decoder_destroy>> h_;
};

/* lg_context: whole-file operations. */
class Context {
public:
  Context() : h_(detail::Created(lg_context_create)) {}

  void set_limits(const lg_limits &limits) { check(lg_context_set_limits(get(), &limits)); }
  void set_threads(int threads) { check(lg_context_set_threads(get(), threads)); }
  Buffer cut(Bytes clip, double rate) {
    Buffer out;
    check(lg_clip_cut(get(), clip.data(), clip.size(), rate, out.out()));
    return out;
  }
  /* Parts named in messages by `names` (empty, or one per part). */
  Buffer join(const std::vector<Bytes> &parts, const std::vector<std::string> &names = {}) {
    std::vector<const void *> data;
    std::vector<size_t> sizes;
    std::vector<const char *> name_texts;
    for (const Bytes &p : parts) {
      data.push_back(p.data());
      sizes.push_back(p.size());
    }
    for (const std::string &n : names) name_texts.push_back(n.c_str());
    if (!names.empty() && names.size() != parts.size()) throw Failure(LG_ERROR_INVALID_ARGUMENT, "one name per part");
    Buffer out;
    check(lg_clip_join_named(get(), data.data(), sizes.data(), names.empty() ? nullptr : name_texts.data(),
                             parts.size(), out.out()));
    return out;
  }
  Buffer extract(Bytes clip, uint32_t number, int plane) {
    Buffer out;
    check(lg_clip_extract(get(), clip.data(), clip.size(), number, plane, out.out()));
    return out;
  }
  lg_context *get() const noexcept { return h_.get(); }

private:
  void check(lg_status status) const { detail::Check(status, lg_context_message(h_.get())); }
  std::unique_ptr<lg_context, detail::Deleter<lg_context, lg_context_destroy>> h_;
};

} // namespace lg

#endif
