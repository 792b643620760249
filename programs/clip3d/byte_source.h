// Where the parsers take their bytes from: memory (tests, fuzzing, whole files) or an open stream
// (standard input), behind one small interface so that every parser runs on both.
#ifndef CLIP3D_BYTE_SOURCE_H
#define CLIP3D_BYTE_SOURCE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace clip3d {

class Byte_Source {
public:
  virtual ~Byte_Source() = default;
  // Up to n bytes into out; fewer only at the end of the data (or on a read error).
  virtual size_t read(unsigned char *out, size_t n) = 0;
  // One byte, or -1 at the end.
  int get() {
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
  }
};

class Memory_Source : public Byte_Source {
public:
  Memory_Source(const unsigned char *data, size_t size) : data_(data), size_(size) {}
  explicit Memory_Source(const std::string &bytes)
      : data_(reinterpret_cast<const unsigned char *>(bytes.data())), size_(bytes.size()) {}
  size_t read(unsigned char *out, size_t n) override;

private:
  const unsigned char *data_;
  size_t size_;
  size_t at_ = 0;
};

// Reads an open stream; does not close it.
class Stream_Source : public Byte_Source {
public:
  explicit Stream_Source(std::FILE *f) : file_(f) {}
  size_t read(unsigned char *out, size_t n) override { return std::fread(out, 1, n, file_); }

private:
  std::FILE *file_;
};

// A whole file as bytes; throws Clip_Error naming the file when it cannot be read.
std::string Read_Whole_File(const std::string &path);

} // namespace clip3d

#endif
