// The compressed file of enc3d and dec3d on disk: the library codes in memory, the programs create,
// write and read the file, with the messages the programs have always given.
#ifndef LG_COMPRESSED_FILE_H
#define LG_COMPRESSED_FILE_H

#include <cstdio>
#include <vector>

// A compressed file created at once, so that a file that cannot be made fails before the coding, and
// written when the coding is done. Failures: "< Decoder > cannot write to file".
class Compressed_File_Writer {
public:
  explicit Compressed_File_Writer(const char *name);
  // Closes a file that was never written (it stays empty).
  ~Compressed_File_Writer();
  Compressed_File_Writer(const Compressed_File_Writer &) = delete;
  Compressed_File_Writer &operator=(const Compressed_File_Writer &) = delete;

  // Writes the bytes and closes the file; a device that refuses them, or the close, fails.
  void write(const std::vector<unsigned char> &bytes);

private:
  FILE *file_;
};

// Every byte of the compressed file `name`; "< Encoder > cannot read from file" when it cannot be
// opened. A file that cannot be read further simply ends there: the decoder judges what it got.
std::vector<unsigned char> Read_Compressed_File(const char *name);

#endif
