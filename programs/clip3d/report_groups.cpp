// The per-group table and its JSON form.
#include "report_groups.h"

#include "report_table.h"

#include <cstdio>

namespace clip3d {

// Writes the per-group figures twice, as a console table and as a JSON member, from the same
// Report_Group rows. Both walk the format's planes by index, so share and planes must hold an
// entry for each plane, and colour clips need one more entry at the end of planes for all planes
// together. The all-plane and uniform figures appear for colour only. Number formatting, including
// infinite PSNRs, is left to the Report_ helpers.
std::string Report_Group_Table(const Video_Format &f, float rate, const std::vector<Report_Group> &groups) {
  const bool colour = f.planes() > 1;
  char cell[96];
  std::snprintf(cell, sizeof cell, "\nGroups at %g bits per luma pixel:\n%6s %6s", static_cast<double>(rate), "group",
                "frames");
  std::string out = cell;
  for (int p = 0; p < f.planes(); ++p) {
    const std::string n = Plane_Name(f, p);
    std::snprintf(cell, sizeof cell, " %8s %8s", (n + " bytes").c_str(), (n + " dB").c_str());
    out += cell;
  }
  if (colour) {
    std::snprintf(cell, sizeof cell, " %8s %10s %8s", "all dB", "uniform dB", "gain dB");
    out += cell;
  }
  out += "\n";
  for (const Report_Group &g : groups) {
    std::snprintf(cell, sizeof cell, "%6u %6u", g.number, g.frames);
    out += cell;
    for (int p = 0; p < f.planes(); ++p) {
      // The share is a fraction: 0.256 is printed as 25.6%.
      std::snprintf(cell, sizeof cell, " %7.1f%% %8s", 100 * g.share[static_cast<size_t>(p)],
                    Report_Number(g.planes[static_cast<size_t>(p)].psnr_of_mean, "%.2f").c_str());
      out += cell;
    }
    if (colour) {
      // back() is the all-planes entry only for colour; in a mono clip it would be the single
      // plane.
      const double all = g.planes.back().psnr_of_mean;
      std::snprintf(cell, sizeof cell, " %8s %10s %8s", Report_Number(all, "%.2f").c_str(), Report_Number(g.uniform_all_psnr, "%.2f").c_str(),
                    Report_Gain(all, g.uniform_all_psnr, "%+.2f").c_str());
      out += cell;
    }
    out += "\n";
  }
  out += "bytes: the plane's share of the group's stream bytes; dB: PSNR of the mean MSE over the group's\nframes";
  out += colour ? "; uniform: the same bits per sample in every plane, its own encode at this rate.\n" : ".\n";
  return out;
}

std::string Report_Group_JSON(const Video_Format &f, const std::vector<Report_Group> &groups) {
  const auto db = Report_Json_Db;
  std::string out = ",\n  \"groups\": [\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const Report_Group &g = groups[i];
    out += "    {\"group\": " + std::to_string(g.number) + ", \"frames\": " + std::to_string(g.frames) + ", \"planes\": {";
    for (int p = 0; p < f.planes(); ++p)
      out += std::string(p ? ", " : "") + "\"" + Plane_Name(f, p) + "\": {\"byte_share\": " +
             Report_Number(g.share[static_cast<size_t>(p)], "%.6f") + ", \"psnr_of_mean_mse\": " +
             db(g.planes[static_cast<size_t>(p)].psnr_of_mean) + "}";
    out += "}";
    // When both PSNRs are infinite their difference is NaN, which db writes as null, as it does an
    // infinite one.
    if (f.planes() > 1)
      out += ", \"all_psnr_of_mean_mse\": " + db(g.planes.back().psnr_of_mean) +
             ", \"uniform_all_psnr_of_mean_mse\": " + db(g.uniform_all_psnr) +
             ", \"shared_gain_db\": " + db(g.planes.back().psnr_of_mean - g.uniform_all_psnr);
    out += i + 1 < groups.size() ? "},\n" : "}\n";
  }
  // No newline or comma follows the bracket, so the text can be passed as Report_JSON's `more`,
  // which closes the object itself.
  return out + "  ]";
}

} // namespace clip3d
