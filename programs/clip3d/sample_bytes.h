// Samples to and from file bytes: one byte each, or two in either byte order (Y4M is little-endian,
// PGM and raster frames big-endian).
#ifndef CLIP3D_SAMPLE_BYTES_H
#define CLIP3D_SAMPLE_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace clip3d {

enum class Byte_Order { little, big };

// bytes.size() / bytes_per_sample values into *samples (resized to fit).
void Samples_From_Bytes(const std::string &bytes, int bytes_per_sample, Byte_Order order,
                        std::vector<uint16_t> *samples);
// Appends the samples, each limited to max_value.
void Append_Sample_Bytes(const std::vector<uint16_t> &samples, int bytes_per_sample, unsigned max_value,
                         Byte_Order order, std::string *out);

} // namespace clip3d

#endif
