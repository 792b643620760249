// The public interface of the codec library: a group of 16 grayscale frames in memory, encoding it to
// the embedded compressed form, decoding any prefix of that form at any rate, reading a header, cutting
// a file down to a lower rate, and the per-frame comparison that dec3d prints.
//
// Every function is reentrant: all coding state lives in objects owned by the call, so any number of
// threads may code different groups at once and get the same bytes as one after the other. Failures are
// thrown as lossy_gray::Error, carrying the message the programs print; nothing here prints, reads the
// console or ends the process.
#ifndef LOSSY_GRAY_CODEC_H
#define LOSSY_GRAY_CODEC_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Everything declared here is the library's public C++ interface: exported from the shared library,
// where every internal name is hidden.
#if defined(_WIN32)
#define LOSSY_GRAY_CXX_API
#else
#define LOSSY_GRAY_CXX_API __attribute__((visibility("default")))
#endif

namespace lossy_gray LOSSY_GRAY_CXX_API {

constexpr int group_frames = 16; // frames in every group
// Narrowest width and height encode takes: the padded side (a multiple of 16) must be at least 128, for
// the table of descendant magnitudes, half the size, has the container's minimum side of 64.
constexpr int min_side = 113;
constexpr int max_side = 8192;   // widest width and height a compressed file may declare

// One group of 16 frames. Sample (frame, row, column) is samples[(frame * height + row) * width + column];
// values fit the depth: at most 255 for 1 byte per pixel, 65535 for 2.
struct Group {
  int width = 0;
  int height = 0;
  int pel_bytes = 1; // 1 or 2
  std::vector<uint16_t> samples;

  Group() = default;
  // All-zero samples of the given size.
  Group(int w, int h, int bytes);
  uint16_t &at(int frame, int row, int column) {
    return samples[(static_cast<size_t>(frame) * height + row) * width + column];
  }
  uint16_t at(int frame, int row, int column) const {
    return samples[(static_cast<size_t>(frame) * height + row) * width + column];
  }
  // Samples of one frame: width * height values, row by row.
  uint16_t *frame(int f) { return samples.data() + static_cast<size_t>(f) * width * height; }
  const uint16_t *frame(int f) const { return samples.data() + static_cast<size_t>(f) * width * height; }
};

// The ten fields at the head of a compressed file.
struct Header {
  int width = 0;
  int height = 0;
  int frames = 0;
  int threshold_bits = 0; // exponent of the first bit-plane
  int pel_bytes = 1;
  int smoothing = 0;      // 0 to 7
  int mean_shift = 0;
  int mean = 0;
};

// A failure inside the library. what() is the message text; kind() tells how the programs report it:
//  - failure: "\n\n\a -> Error: " + what() + "\n Execution terminated!\n" on standard error, status 1;
//  - out_of_memory: the insufficient-memory report naming origin() (may be empty), status 1;
//  - raster_header: what() on standard output, status 255 (a frame file's header cut short);
//  - raster_write: what() on standard output, status 1 (a frame file that cannot be written).
class Error : public std::exception {
public:
  enum class Kind { failure, out_of_memory, raster_header, raster_write };
  Error(Kind kind, std::string message, std::string origin = std::string());
  Kind kind() const noexcept { return kind_; }
  const char *what() const noexcept override { return message_.c_str(); }
  const std::string &origin() const noexcept { return origin_; }

private:
  Kind kind_;
  std::string message_;
  std::string origin_;
};

// Encodes a group at `rate` bits per pixel with smoothing 0 to 7. The bytes are exactly the file enc3d
// writes for the same frames.
std::vector<unsigned char> encode(const Group &group, float rate, int smoothing = 0);

// Limits a caller may put on what a compressed file can make the decoder allocate.
struct Decode_Limits {
  uint64_t max_samples = 0; // largest width * height * frames accepted; 0: the format's own bound
};

struct Decoded {
  Header header;
  Group frames;        // the 16 frames, rounded and limited exactly as dec3d writes them
  long bytes_used = 0; // bytes the decoder fetched, which fixes the rate dec3d reports
  // Bits per pixel of bytes_used, as dec3d prints it after "Rate =".
  double rate() const;
};

// Decodes a compressed file, or any prefix of it, up to `rate` bits per pixel. Past the end of the data a
// few bytes are tolerated, as from a file; more fail with "< Decoder > end of file reached".
Decoded decode(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits = {});

// A decode at a reduced size and frame rate, from the low bands the stream holds: width and height
// divided by `scale`, the 16 frames by `frame_step` (each 1, 2, 4 or 8: the stream has three spatial and
// three temporal levels; anything else fails, naming what the stream holds). The coder reads the stream
// up to `rate` as decode() does; only the inverse transform stops early. frames is then
// ceil(width / scale) x ceil(height / scale) with 16 / frame_step frames, frame z standing for frame
// z x frame_step: the low band brought to the pixel range (divided by the low-pass filter's gain),
// rounded and limited as decode() writes samples. Scale and step 1 give decode()'s frames.
struct Reduction {
  int scale = 1;
  int frame_step = 1;
};
Decoded decode_reduced(const unsigned char *data, size_t size, float rate, const Reduction &reduction,
                       const Decode_Limits &limits = {});

// The header fields, checked as dec3d checks them ("invalid < Decoder > file header").
Header read_header(const unsigned char *data, size_t size, const Decode_Limits &limits = {});

// Byte budget of a group of width x height pixels at `rate`: coding stops as soon as the file reaches it.
long byte_budget(float rate, int width, int height);

// The file that encode() would have written at `rate` (at most the coded rate), made from a file coded
// at a higher rate without the original frames. The limits bound the header as for decode.
std::vector<unsigned char> cut(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits = {});

struct Frame_Quality {
  float mse = 0;     // mean squared error, formed exactly as dec3d forms it
  double psnr = 0;   // 10 log10(peak^2 / mse); meaningless when identical
  bool identical = false; // mse is 0: dec3d prints "No diffrence encountered" for such a frame
};

// Per-frame quality of `decoded` against `original` (same width, height and depth) with PSNR peak `peak`
// (dec3d uses 255 unless asked).
Frame_Quality compare_frame(const Group &decoded, const Group &original, int frame, float peak);
std::vector<Frame_Quality> compare(const Group &decoded, const Group &original, float peak);

// The stages of encode() as separate calls, for a program that reports on each stage as it goes (enc3d
// times them). Call set_frame_size, load, transform, compute_maxima and code once each, in this order;
// the bytes are encode()'s. Failures are thrown as by encode(), at the stage that meets them.
class Staged_Encoder {
public:
  // rate in bits per pixel, pel_bytes 1 or 2, smoothing 0 to 7.
  Staged_Encoder(float rate, int pel_bytes, int smoothing);
  ~Staged_Encoder();
  Staged_Encoder(const Staged_Encoder &) = delete;
  Staged_Encoder &operator=(const Staged_Encoder &) = delete;

  // The frame size, which fixes the byte budget ("Image is too large!" beyond max_side); nothing is
  // allocated yet, so a caller may set it from a frame file's header before reading any pixels.
  void set_frame_size(int width, int height);
  // Refuses a frame size or depth the coder cannot take, with the messages load() would give, before a
  // caller reads the remaining frames.
  void check_frame_size(int width, int height) const;
  // The group's pixels into the coder's volume (the size of set_frame_size, pel_bytes of the constructor).
  void load(const Group &group);
  // The wavelet transform of the loaded volume.
  void transform();
  // The largest magnitudes, which fix the first bit-plane.
  void compute_maxima();
  // The header and the bit-planes: the compressed file's bytes.
  std::vector<unsigned char> code();

private:
  struct Stages;
  std::unique_ptr<Stages> stages_;
};

// The stages of decode() as separate calls (dec3d prints the header before checking it and times the
// coefficient decoding and the inverse transform apart). The constructor reads the header fields; then
// check_header, size_volume, decode_coefficients, inverse_transform and frames, in this order. data must
// stay valid until decode_coefficients returns.
class Staged_Decoder {
public:
  // Fails as decode() does on a stream that is not a compressed file or whose header is cut short.
  Staged_Decoder(const unsigned char *data, size_t size);
  ~Staged_Decoder();
  Staged_Decoder(const Staged_Decoder &) = delete;
  Staged_Decoder &operator=(const Staged_Decoder &) = delete;

  // The header fields as read, before any check.
  Header header() const;
  // Refuses a header decode() refuses.
  void check_header(const Decode_Limits &limits = {});
  // The byte budget of `rate` bits per pixel and an all-zero volume of the header's size.
  void size_volume(float rate);
  // The coefficients up to the budget, into the volume.
  void decode_coefficients();
  // Bytes fetched by decode_coefficients (Decoded::bytes_used).
  long bytes_used() const;
  // The inverse wavelet transform of the decoded coefficients.
  void inverse_transform();
  // The 16 frames, rounded and limited as decode() gives them, handed over once: the inverse transform
  // writes them, and a second call gives an empty group.
  Group frames() const;

private:
  struct Stages;
  std::unique_ptr<Stages> stages_;
};

// Bits per pixel of `bytes` bytes of a group of width x height, in fixed notation of `width_chars`
// characters and `decimals` decimals, from a product in extended precision: the digits are the same
// on every platform (enc3d and dec3d print their rates so).
std::string rate_text(long bytes, int width, int height, int width_chars, int decimals);

} // namespace lossy_gray

#endif
