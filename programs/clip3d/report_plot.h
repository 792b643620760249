// The rate-distortion plot of a report, drawn as a PNG by gnuplot when it is installed.
#ifndef CLIP3D_REPORT_PLOT_H
#define CLIP3D_REPORT_PLOT_H

#include <string>
#include <vector>

#include "report_table.h"

namespace clip3d {

// Why there is no plot when gnuplot is not found.
extern const char no_gnuplot[];

// Writes the plot to `path` (through a temporary file). Lossless points (infinite PSNR) are left out,
// which the plot says. Returns an empty string on success, else why there is no plot (gnuplot missing
// or failing, or no point left to draw); never throws for that.
std::string Plot_Rate_Distortion(const Video_Format &f, const std::vector<Report_Row> &rows, const std::string &path,
                                 bool force);

// " (N lossless points left out)" when rows hold lossless points, else empty.
std::string Lossless_Note(const Video_Format &f, const std::vector<Report_Row> &rows);

// The full path of `program` found on PATH, or empty.
std::string Find_On_Path(const std::string &program);

} // namespace clip3d

#endif
