// Image_BW: one group of grayscale frames as a padded volume of 32-bit floats (pixels, then wavelet
// coefficients), with its exchange with an in-memory group and its 3-D wavelet transform and inverse.
// The methods are defined in volume.cpp (container and group exchange) and volume_transform.cpp; the
// tests' raster-file input is testing/raster_volume.h.
#ifndef LG_VOLUME_H
#define LG_VOLUME_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "extended_float.h"
#include "failure.h"
#include "lossy_gray/codec.h"


namespace lossy_gray::detail {

typedef float Pel_Type;

struct Image_Coord {
  int x; // column (0 = left)
  int y; // row (0 = top)
  int z; // frame within the group (0 = first)
};

class Image_BW {
public:
  Image_BW();
  ~Image_BW();
  Image_BW(const Image_BW &) = delete;
  Image_BW &operator=(const Image_BW &) = delete;

  // All-zero coefficient volume of size d (padded), lv_spatial = lv_temporal = 3, bytes = 1.
  void reset(Image_Coord d);
  void reset(Image_Coord d, int b, int m, int shf, int first_f, int last_f, int smt);

  // Element (x, y, z); z runs fastest in memory, then y, then x. No bounds checks.
  Pel_Type &operator[](const Image_Coord &c) { return coeff[index(c.x, c.y, c.z)]; }
  Pel_Type &operator()(int x, int y, int z) { return coeff[index(x, y, z)]; }
  const Pel_Type &operator()(int x, int y, int z) const { return coeff[index(x, y, z)]; }
  Pel_Type *address(const Image_Coord &c) { return coeff + index(c.x, c.y, c.z); }

  Image_Coord dimension() const { return dim; }
  Image_Coord pyramid_dim() const { return pdim; }
  int transform_mean() const { return mean; }
  int mean_shift() const { return shift; }
  int smoothing_factor() const { return smoothing; }
  int pyramid_levels() const { return lv_spatial; }
  int temporal_levels() const { return lv_temporal; }
  int first_frame() const { return first; }
  int last_frame() const { return last; }
  int no_frames() const { return NofFrames; }
  int pixel_bytes() const { return bytes; }
  void dispose();

  // Padded size of a width or height: a multiple of 16, limited to 14 bits.
  static int padded_size(int n);
  // Dyadic levels a padded size allows: min(trailing zero bits, bit length - 4).
  static int max_levels(int n);

  // Pixels from an in-memory group (sized, checked and padded as read_sequence does); frames are
  // numbered from 1.
  void load(const lossy_gray::Group &g);
  // The pixels as they are written (Written_Pixel_Fast), at the container's depth, in bands of rows
  // through the volume (the plain twin, one sweep, is in testing/).
  void store(lossy_gray::Group &g) const;
  // Checks a frame size and depth as the sizing of the volume does, with the same messages.
  static void check_size(Image_Coord d, int b);

  void transform(int sm_numb);
  void recover();
  // recover() and store(g) in one: the last stage of the inverse transform writes the samples as it
  // goes (the same samples), and the volume is left holding no pixels.
  void recover_frames(lossy_gray::Group &g);

private:
  // The tests' raster routines read frames straight into the volume (testing/raster_volume.h).
  friend class Raster_Volume;

  size_t index(int x, int y, int z) const {
    return (static_cast<size_t>(x) * static_cast<size_t>(pdim.y) + static_cast<size_t>(y)) *
               static_cast<size_t>(pdim.z) +
           static_cast<size_t>(z);
  }
  void assign_mem(Image_Coord d, int b);
  void free_mem();
  void extend(int k);
  void start_pixels(Image_Coord d, int b);
  // Frame-major pixels of every frame (dim.x * dim.y each) into the sized volume, then the padding.
  void place_frames(const uint16_t *samples);
  // g's size and depth those of the frames, with room for every sample.
  void size_frames(lossy_gray::Group &g) const;

  Image_Coord dim;  // true size: width, height, frames
  Image_Coord pdim; // padded size; pdim.z == dim.z
  int lv_spatial;   // -1 no memory, 0 pixels, > 0 coefficients with this many spatial levels
  int lv_temporal;  // temporal levels, 3 once read, reset or transformed
  int bytes;        // bytes per pixel of the frame files, 1 or 2
  int mean;         // lowest-band mean in units of 4^shift, at most 1000
  int shift;
  int smoothing;    // 0 (none) to 7 (maximum)
  int first;
  int last;
  int NofFrames;    // last - first + 1, never above pdim.z
  Pel_Type *coeff;  // one block of pdim.x * pdim.y * pdim.z values
};

// The pixel value a reconstructed value is written as, and compared as: floor(v + 0.499) in double (a
// value exactly halfway rounds down), at least 0, at most 255 for 1-byte and 65535 for 2-byte pixels.
// The limits apply before the conversion to an integer, so any float (NaN gives 0) has a defined result.
// Formed without a call to floor: below 1 the floor is at most 0, at or above top + 1 it exceeds top,
// and in between truncation equals the floor. Comparisons with NaN fail, which gives 0. (The plain
// twin with floor, Written_Pixel_Plain, is in testing/.)
inline unsigned int Written_Pixel_Fast(Pel_Type v, int bytes) {
  const double r = static_cast<double>(v) + 0.499;
  const double top = bytes == 2 ? 65535.0 : 255.0;
  if (!(r >= 1.0)) return 0;
  if (r >= top + 1.0) return static_cast<unsigned int>(top);
  return static_cast<unsigned int>(r);
}


} // namespace lossy_gray::detail

#endif
