// Image_BW: one group of grayscale frames as a padded volume of 32-bit floats (pixels, then wavelet
// coefficients), with its raster-file input, its exchange with an in-memory group, and its 3-D wavelet
// transform and inverse. The methods are defined in volume.cpp (container and group exchange),
// raster_sequence.cpp and volume_transform.cpp.
#ifndef LG_VOLUME_H
#define LG_VOLUME_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "extended_float.h"
#include "failure.h"
#include "kernel_choice.h"
#include "lossy_gray/codec.h"


namespace lossy_gray::detail {

typedef float Pel_Type;

struct Image_Coord {
  int x; // column (0 = left)
  int y; // row (0 = top)
  int z; // frame within the group (0 = first)
};

// Sun raster header: eight signed 32-bit words.
struct rasterfile {
  int32_t ras_magic;
  int32_t ras_width;
  int32_t ras_height;
  int32_t ras_depth;
  int32_t ras_length;
  int32_t ras_type;
  int32_t ras_maptype;
  int32_t ras_maplength;
};

// Room for any file name the system accepts; longer names are refused with Error.
constexpr int File_Name_Size = PATH_MAX;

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

  // Raster frame files, for the tests and benchmarks only: defined in testing/raster_volume.cpp (lg_testing),
  // never in the library. The raster routines fail with the kinds raster_header and raster_write.
  static void read_header(FILE *f, rasterfile *rh);
  static int load_colormap(FILE *f, rasterfile *rh);
  static rasterfile make_header(int hor, int ver, int depth);
  static void write_ras(const char *filename, rasterfile header);
  // file_name holds File_Name_Size characters; a name that does not fit is refused with Error.
  static void mk_f_name(const char *keyword, char *file_name, int frame);
  // Size of frame first_f of keyword from its header alone; remembers the frame span.
  Image_Coord Read_dim(const char *keyword, int first_f, int last_f);
  // Frames first..last of keyword, checked, placed and padded. The fast form reads every frame before
  // placing them all in one sweep of the volume; the plain twin places each frame as it comes.
  void read_sequence(const char *keyword, int b, Kernels kernels = Kernels::fast);
  // Pixels from an in-memory group (sized, checked and padded as read_sequence does); frames are
  // numbered from 1.
  void load(const lossy_gray::Group &g);
  // The pixels as they are written: rounded and limited by Written_Pixel, at the container's depth. The
  // fast form works through the volume in bands of rows, with the rounding in Written_Pixel_Fast.
  void store(lossy_gray::Group &g, Kernels kernels = Kernels::fast) const;
  // Checks a frame size and depth as the sizing of the volume does, with the same messages.
  static void check_size(Image_Coord d, int b);

  void transform(int sm_numb);
  void recover();
  // recover() and store(g) in one: the last stage of the inverse transform writes the samples as it
  // goes (the same samples), and the volume is left holding no pixels.
  void recover_frames(lossy_gray::Group &g);

private:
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
unsigned int Written_Pixel(Pel_Type v, int bytes);

// The same without a call to floor: below 1 the floor is at most 0, at or above top + 1 it exceeds top,
// and in between truncation equals the floor. Comparisons with NaN fail, which gives 0 as above.
inline unsigned int Written_Pixel_Fast(Pel_Type v, int bytes) {
  const double r = static_cast<double>(v) + 0.499;
  const double top = bytes == 2 ? 65535.0 : 255.0;
  if (!(r >= 1.0)) return 0;
  if (r >= top + 1.0) return static_cast<unsigned int>(top);
  return static_cast<unsigned int>(r);
}

// The name of frame `frame` of `keyword` ("%s%03d", or "%sR%03d" when written), or Error when the name
// would not fit File_Name_Size characters (testing/raster_volume.cpp, for the tests).
void Frame_File_Name(char *file_name, const char *keyword, const char *infix, int frame);


} // namespace lossy_gray::detail

#endif
