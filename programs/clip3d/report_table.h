// The rate-distortion report's rows and their three written forms: the console table, CSV and JSON.
#ifndef CLIP3D_REPORT_TABLE_H
#define CLIP3D_REPORT_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "quality.h"
#include "video_format.h"

namespace clip3d {

struct Report_Row {
  float rate_asked = 0;
  double rate_reached = 0;        // bits per luma pixel of the bytes below
  uint64_t bytes = 0;             // the bytes the decoder reads at this rate
  std::vector<Plane_Quality> planes; // one per plane, then one for all planes together
  double encode_seconds = 0;      // the one encode at the top rate
  double decode_seconds = 0;
  // Colour: the all-plane PSNR of the mean MSE the uniform rule gives at this rate (its own encode at
  // the top rate, read at this one); the shared split's gain is the difference.
  double uniform_all_psnr = 0;
  // A fresh encode at this rate by the shared rule (version 2): its file's bytes (0: none made) and the
  // PSNR of its mean MSE over all planes (the plane itself for mono), beside this read's.
  uint64_t fresh_bytes = 0;
  double fresh_psnr = 0;
};

// The one file's size beside a version 2 encode's at the top rate (version 2 itself: nothing to say).
struct Report_Sizes {
  int version = 0;
  uint64_t bytes = 0, version_2_bytes = 0;
};
std::string Report_Size_Line(const Report_Sizes &s);
// The "file" member of the JSON report (with its leading comma and indentation).
std::string Report_Size_JSON(const Report_Sizes &s);

// v in `format`, or "inf" when infinite (an error-free plane's PSNR).
std::string Report_Number(double v, const char *format);

// A PSNR in JSON: null when infinite (no error) or undefined.
std::string Report_Json_Db(double v);

// The shared split's gain over the uniform rule in `format`; "-" when both are error-free.
std::string Report_Gain(double shared_psnr, double uniform_psnr, const char *format);

// Column names of the planes: "Y", "U", "V", "all" (or "gray" alone for mono).
std::vector<std::string> Report_Plane_Names(const Video_Format &f);

std::string Report_Table(const Video_Format &f, const std::vector<Report_Row> &rows);
std::string Report_CSV(const Video_Format &f, const std::vector<Report_Row> &rows);
// `more`: further members of the top object (each with its leading ",\n").
std::string Report_JSON(const Video_Format &f, long frames, const std::vector<Report_Row> &rows,
                        const std::string &more = "");

} // namespace clip3d

#endif
