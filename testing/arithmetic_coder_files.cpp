// The arithmetic coder's file forms, for the tests and benchmarks that code to and from files: stdio
// files as the coder's sink and source. The shipped library codes in memory only; the programs read and
// write their compressed files themselves (imageio/compressed_file).
#include <cstdio>
#include <memory>

#include "arithmetic_coder_files.h"

namespace lossy_gray::detail {

namespace {

class File_Sink : public Byte_Sink {
public:
  explicit File_Sink(FILE *file) : file_(file) {}
  ~File_Sink() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool write(const unsigned char *data, size_t n) override { return std::fwrite(data, 1, n, file_) == n; }
  bool close() override {
    FILE *const file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0;
  }

private:
  FILE *file_;
};

class File_Source : public Byte_Source {
public:
  explicit File_Source(FILE *file) : file_(file) {}
  ~File_Source() override { std::fclose(file_); }
  size_t read(unsigned char *data, size_t n) override { return std::fread(data, 1, n, file_); }

private:
  FILE *file_;
};

Sink_Maker File_Sink_Of(const char *file_name) {
  return [file_name]() -> std::unique_ptr<Byte_Sink> {
    FILE *const file = std::fopen(file_name, "wb");
    if (file == nullptr) return nullptr;
    return std::make_unique<File_Sink>(file);
  };
}

} // namespace

void Open_File(Encoder &encoder, const char *file_name) { encoder.open_stream(File_Sink_Of(file_name)); }

void Close_File(Encoder &encoder, const char *file_name) { encoder.close_stream(File_Sink_Of(file_name)); }

void Open_File(Decoder &decoder, const char *file_name) {
  decoder.open_stream([file_name]() -> std::unique_ptr<Byte_Source> {
    FILE *const file = std::fopen(file_name, "rb");
    if (file == nullptr) return nullptr;
    return std::make_unique<File_Source>(file);
  });
}

} // namespace lossy_gray::detail
