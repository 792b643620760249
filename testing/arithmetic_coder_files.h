// The arithmetic coder's file forms, for the tests and benchmarks that code to and from files: stdio files
// as the coder's byte sink and source (arithmetic_coder_files.cpp). The library codes in memory and
// through the sinks and sources its callers give.
#ifndef LG_ARITHMETIC_CODER_FILES_H
#define LG_ARITHMETIC_CODER_FILES_H

#include "arithmetic_coder.h"

namespace lossy_gray::detail {

// Direct mode: creates file_name and writes the mark (the encoder's open_stream on the file).
void Open_File(Encoder &encoder, const char *file_name);
// Deferred mode: terminates the stream and writes the prefixed file (close_stream on the file).
void Close_File(Encoder &encoder, const char *file_name);
// Opens a file of either form and reads the first 16 code bits (the decoder's open_stream on the file).
void Open_File(Decoder &decoder, const char *file_name);

} // namespace lossy_gray::detail

#endif
