// Little-endian numbers in byte strings, as the clip file stores them.
#ifndef LG_LITTLE_ENDIAN_H
#define LG_LITTLE_ENDIAN_H

#include <cstdint>
#include <cstring>
#include <string>

namespace lossy_gray::detail::lg_clip {

inline void Put(std::string *out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline uint64_t Take(const unsigned char *at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{at[i]} << (8 * i);
  return v;
}

inline uint32_t Float_Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

inline float Bits_Float(uint64_t u) {
  const uint32_t bits = static_cast<uint32_t>(u);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Unsigned numbers of up to 63 bits in 7-bit groups, low first, the top bit saying that more follow.
inline void Put_Varint(std::string *out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) out->push_back(static_cast<char>((v & 0x7f) | 0x80));
  out->push_back(static_cast<char>(v));
}
enum class Varint_Read { done, more, bad };
// Reads one at *at (not past `end`), moving *at past it; `bad` for one longer than 9 bytes.
inline Varint_Read Take_Varint(const unsigned char **at, const unsigned char *end, uint64_t *v) {
  uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (*at + i >= end) return Varint_Read::more;
    const unsigned char byte = (*at)[i];
    value |= uint64_t{byte & 0x7fu} << (7 * i);
    if ((byte & 0x80) == 0) {
      *at += i + 1;
      *v = value;
      return Varint_Read::done;
    }
  }
  return Varint_Read::bad;
}

// Fields read in order from bytes whose length the caller has checked.
class Field_Reader {
public:
  explicit Field_Reader(const unsigned char *at) : at_(at) {}
  uint64_t take(int bytes) {
    const uint64_t v = Take(at_, bytes);
    at_ += bytes;
    return v;
  }
  const unsigned char *at() const { return at_; }

private:
  const unsigned char *at_;
};

} // namespace lossy_gray::detail::lg_clip

#endif
