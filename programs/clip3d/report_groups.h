// The report's view of each group at the top rate: each plane's share of the group's bytes and its
// PSNR, and what the distortion-shared split gains over the uniform rule there.
#ifndef CLIP3D_REPORT_GROUPS_H
#define CLIP3D_REPORT_GROUPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "quality.h"
#include "video_format.h"

namespace clip3d {

struct Report_Group {
  uint32_t number = 0;                // from 1
  uint32_t frames = 0;
  std::vector<double> share;          // each plane's share of the group's stream bytes, 0 to 1
  std::vector<Plane_Quality> planes;  // one per plane, then all planes together (colour only)
  double uniform_all_psnr = 0;        // PSNR of the mean all-plane MSE by the uniform rule
};

std::string Report_Group_Table(const Video_Format &f, float rate, const std::vector<Report_Group> &groups);
// The "groups" member of the JSON report (with its leading comma and indentation).
std::string Report_Group_JSON(const Video_Format &f, const std::vector<Report_Group> &groups);

} // namespace clip3d

#endif
