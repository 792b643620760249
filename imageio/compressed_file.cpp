// Creating, writing and reading the programs' compressed files.
#include "compressed_file.h"

#include "failure_report.h"

namespace {

// The texts every write and every read failure of a compressed file reports.
const char *const Write_Failure = "< Decoder > cannot write to file";
const char *const Read_Failure = "< Encoder > cannot read from file";

} // namespace

Compressed_File_Writer::Compressed_File_Writer(const char *name) : file_(std::fopen(name, "wb")) {
  if (file_ == nullptr) Fail(Write_Failure);
}

Compressed_File_Writer::~Compressed_File_Writer() {
  if (file_ != nullptr) std::fclose(file_);
}

void Compressed_File_Writer::write(const std::vector<unsigned char> &bytes) {
  FILE *const file = file_;
  file_ = nullptr; // closed below even when the write fails
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) Fail(Write_Failure);
}

std::vector<unsigned char> Read_Compressed_File(const char *name) {
  FILE *const file = std::fopen(name, "rb");
  if (file == nullptr) Fail(Read_Failure);
  std::vector<unsigned char> bytes;
  unsigned char block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file); // a read-only stream: nothing to lose if the close fails
  return bytes;
}
