// The volume's raster routines, for the tests and benchmarks only (raster_volume.cpp): frame files read
// straight into an Image_BW, the raster header records and the frame names. The library has no file
// I/O; the programs read frames into a Group through imageio/.
#ifndef LG_RASTER_VOLUME_H
#define LG_RASTER_VOLUME_H

#include <climits>
#include <cstdint>
#include <cstdio>

#include "kernel_choice.h"
#include "volume.h"

namespace lossy_gray::detail {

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

// The routines, with the access to the volume's fields that reading frames into it takes (Image_BW
// names this class its friend). They fail with the kinds raster_header and raster_write.
class Raster_Volume {
public:
  static void read_header(FILE *f, rasterfile *rh);
  static int load_colormap(FILE *f, rasterfile *rh);
  static rasterfile make_header(int hor, int ver, int depth);
  static void write_ras(const char *filename, rasterfile header);
  // file_name holds File_Name_Size characters; a name that does not fit is refused with Error.
  static void mk_f_name(const char *keyword, char *file_name, int frame);
  // Size of frame first_f of keyword from its header alone; remembers the frame span in v.
  static Image_Coord Read_dim(Image_BW &v, const char *keyword, int first_f, int last_f);
  // Frames first..last of keyword into v, checked, placed and padded. The fast form reads every frame
  // before placing them all in one sweep of the volume (as Image_BW::load does); the plain twin places
  // each frame as it comes.
  static void read_sequence(Image_BW &v, const char *keyword, int b, Kernels kernels = Kernels::fast);
};

// The name of frame `frame` of `keyword` ("%s%03d", or "%sR%03d" when written), or Error when the name
// would not fit File_Name_Size characters.
void Frame_File_Name(char *file_name, const char *keyword, const char *infix, int frame);

} // namespace lossy_gray::detail

#endif
