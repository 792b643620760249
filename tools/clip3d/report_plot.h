// The rate-distortion plot of a report, drawn as a PNG by gnuplot when it is installed.
#ifndef CLIP3D_REPORT_PLOT_H
#define CLIP3D_REPORT_PLOT_H

#include <string>
#include <vector>

#include "report_table.h"

namespace clip3d {

// Writes the plot to `path` (through a temporary file). Returns an empty string on success, else why
// there is no plot (gnuplot missing or failing); never throws for that.
std::string Plot_Rate_Distortion(const Video_Format &f, const std::vector<Report_Row> &rows, const std::string &path,
                                 bool force);

// The full path of `program` found on PATH, or empty.
std::string Find_On_Path(const std::string &program);

} // namespace clip3d

#endif
