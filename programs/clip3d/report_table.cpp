// Formatting of the report rows; an error-free plane's PSNR is written "inf" (null in JSON).
#include "report_table.h"

#include <cmath>
#include <cstdio>


namespace clip3d {

namespace {

// Plane columns over all planes: the mono clip has only its own plane.
int Quality_Columns(const Video_Format &f) { return f.planes() == 1 ? 1 : f.planes() + 1; }

// The shared split's gain over the uniform rule (colour rows).
std::string Gain(const Report_Row &r) { return Report_Gain(r.planes.back().psnr_of_mean, r.uniform_all_psnr, "%+.3f"); }

// The read's all-plane PSNR over the fresh encode's at its rate ("-" when both are error-free).
std::string Versus_Fresh(const Report_Row &r) { return Report_Gain(r.planes.back().psnr_of_mean, r.fresh_psnr, "%+.3f"); }

// Judged by the first row alone, so either all rows carry a fresh encode or none do: the table and
// CSV need the same columns in each row. Report_JSON tests each row for itself.
bool Has_Fresh(const std::vector<Report_Row> &rows) { return !rows.empty() && rows.front().fresh_bytes > 0; }

// A signed difference as JSON: no '+', null for "-".
std::string Json_Difference(const std::string &d) { return d == "-" ? std::string("null") : d.substr(d[0] == '+' ? 1 : 0); }

} // namespace

std::string Report_Number(double v, const char *format) {
  // Tested first so that the text is "inf" whatever the format asks for, without a sign or
  // padding.
  if (std::isinf(v)) return "inf";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// JSON has no token for NaN either, and callers may pass a difference of two infinite PSNRs, which
// is NaN.
std::string Report_Json_Db(double v) { return std::isinf(v) || std::isnan(v) ? std::string("null") : Report_Number(v, "%.6f"); }

std::string Report_Gain(double shared_psnr, double uniform_psnr, const char *format) {
  // Infinity minus infinity is NaN, which is how two error-free results are recognised. Otherwise
  // 41.5 against 40.9 with "%+.2f" gives +0.60.
  const double gain = shared_psnr - uniform_psnr;
  return std::isnan(gain) ? "-" : Report_Number(gain, format);
}

// The order is that of Report_Row::planes, with "all" last. The table, CSV and JSON match names to
// figures by position, so both must change together. The size equals Quality_Columns: 1 for mono,
// 4 for a clip of three planes.
std::vector<std::string> Report_Plane_Names(const Video_Format &f) {
  std::vector<std::string> names;
  for (int p = 0; p < f.planes(); ++p) names.push_back(Plane_Name(f, p));
  if (f.planes() > 1) names.push_back("all");
  return names;
}

std::string Report_Table(const Video_Format &f, const std::vector<Report_Row> &rows) {
  const std::vector<std::string> names = Report_Plane_Names(f);
  std::string out;
  char cell[64];
  std::snprintf(cell, sizeof cell, "%9s %8s %10s", "rate", "reached", "bytes");
  out += cell;
  // Each heading is a space and nine characters, the same width as the figures in the rows below,
  // so a change to one format needs the other changed too.
  for (const std::string &n : names) {
    std::snprintf(cell, sizeof cell, " %9s %9s %9s", (n + " mean").c_str(), (n + " min").c_str(), (n + " ofMSE").c_str());
    out += cell;
  }
  out += "    enc s    dec s";
  if (f.planes() > 1) out += "  gain dB";
  // Decided once for the heading, the rows and the footnote, so that the three agree.
  const bool fresh = Has_Fresh(rows);
  if (fresh) out += "   fresh bytes fresh dB vs fresh";
  out += "\n";
  for (const Report_Row &r : rows) {
    // rate_asked is a float; %g keeps six significant digits, so a rate of 0.1 prints as 0.1 and
    // not with the digits the widening to double brings out.
    std::snprintf(cell, sizeof cell, "%9g %8.4f %10llu", static_cast<double>(r.rate_asked), r.rate_reached,
                  static_cast<unsigned long long>(r.bytes));
    out += cell;
    for (int p = 0; p < Quality_Columns(f); ++p) {
      const Plane_Quality &q = r.planes[static_cast<size_t>(p)];
      std::snprintf(cell, sizeof cell, " %9s %9s %9s", Report_Number(q.mean_psnr, "%.3f").c_str(),
                    Report_Number(q.min_psnr, "%.3f").c_str(), Report_Number(q.psnr_of_mean, "%.3f").c_str());
      out += cell;
    }
    // A space and eight characters for each time, nine in all, match the "    enc s    dec s"
    // heading.
    std::snprintf(cell, sizeof cell, " %8.3f %8.3f", r.encode_seconds, r.decode_seconds);
    out += cell;
    if (f.planes() > 1) {
      std::snprintf(cell, sizeof cell, " %8s", Gain(r).c_str());
      out += cell;
    }
    // The widths follow the heading: 1 + 13 characters under "   fresh bytes", then 1 + 8 under
    // each of the other two.
    if (fresh) {
      std::snprintf(cell, sizeof cell, " %13llu %8s %8s", static_cast<unsigned long long>(r.fresh_bytes),
                    Report_Number(r.fresh_psnr, "%.3f").c_str(), Versus_Fresh(r).c_str());
      out += cell;
    }
    // The last column is all planes together for colour and the single plane for mono. Its squared
    // error is the sum over the planes, so it is infinite only if no plane has any error.
    out += std::isinf(r.planes[static_cast<size_t>(Quality_Columns(f) - 1)].psnr_of_mean) ? "  lossless\n" : "\n";
  }
  out += "PSNR in dB, peak " + std::to_string(f.max_value()) +
         ". mean: mean of the per-frame PSNRs; min: the lowest frame's PSNR; ofMSE: PSNR of the mean MSE\n"
         "(per-plane MSE averaged over the frames; 'all' weights the planes by their samples, as FFmpeg's psnr\n"
         "filter does). rate and reached: bits per luma pixel. enc s: the one encode at the top rate (every\n"
         "lower rate is decoded from its bytes); dec s: decoding at that rate. Times are wall-clock seconds.\n"
         "inf: no error at all; a row marked lossless has none in any plane (plots leave such points out).\n";
  // The footnotes depend on the same conditions as the columns they explain.
  if (f.planes() > 1)
    out += "gain dB: 'all' ofMSE over the uniform rule's (the same bits per sample in every plane, its own\n"
           "encode at the top rate read at this one).\n";
  if (fresh)
    out += "fresh: a fresh encode at this rate by the shared rule (version 2): its file's bytes and its ofMSE\n"
           "over all planes; vs fresh: this row's over it (what reading the one file at this rate costs).\n";
  return out;
}

// The optional columns are chosen by the same tests in the heading and in the rows, which keeps
// the field count equal on each line. Figures have no padding; an infinite PSNR is written "inf"
// and an undefined gain "-", so a reader of the CSV must accept both words in numeric columns.
std::string Report_CSV(const Video_Format &f, const std::vector<Report_Row> &rows) {
  const std::vector<std::string> names = Report_Plane_Names(f);
  std::string out = "rate_asked,rate_reached,bytes";
  for (const std::string &n : names) out += "," + n + "_mean_psnr," + n + "_min_psnr," + n + "_psnr_of_mean_mse";
  out += ",encode_seconds,decode_seconds";
  if (f.planes() > 1) out += ",uniform_all_psnr_of_mean_mse,shared_gain_db";
  const bool fresh = Has_Fresh(rows);
  if (fresh) out += ",fresh_bytes,fresh_psnr_of_mean_mse,read_minus_fresh_db";
  out += "\n";
  for (const Report_Row &r : rows) {
    out += Report_Number(r.rate_asked, "%g") + "," + Report_Number(r.rate_reached, "%.6f") + "," + std::to_string(r.bytes);
    // Three fields per plane, in the order of the heading: mean, min, PSNR of the mean MSE.
    for (int p = 0; p < Quality_Columns(f); ++p) {
      const Plane_Quality &q = r.planes[static_cast<size_t>(p)];
      out += "," + Report_Number(q.mean_psnr, "%.6f") + "," + Report_Number(q.min_psnr, "%.6f") + "," + Report_Number(q.psnr_of_mean, "%.6f");
    }
    out += "," + Report_Number(r.encode_seconds, "%.4f") + "," + Report_Number(r.decode_seconds, "%.4f");
    // The gain keeps its plus sign here; only the JSON form strips it.
    if (f.planes() > 1) out += "," + Report_Number(r.uniform_all_psnr, "%.6f") + "," + Gain(r);
    if (fresh)
      out += "," + std::to_string(r.fresh_bytes) + "," + Report_Number(r.fresh_psnr, "%.6f") + "," + Versus_Fresh(r);
    out += "\n";
  }
  return out;
}

std::string Report_JSON(const Video_Format &f, long frames, const std::vector<Report_Row> &rows, const std::string &more) {
  const std::vector<std::string> names = Report_Plane_Names(f);
  // JSON has no infinity: an infinite PSNR is null, and "lossless" says the plane has no error at all.
  const auto db = Report_Json_Db;
  std::string out = "{\n  \"width\": " + std::to_string(f.width) + ", \"height\": " + std::to_string(f.height) +
                    ", \"depth\": " + std::to_string(f.depth) + ", \"chroma\": \"" + Chroma_Name(f.chroma) +
                    "\", \"frames\": " + std::to_string(frames) + ", \"peak\": " + std::to_string(f.max_value()) +
                    ",\n  \"rows\": [\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Report_Row &r = rows[i];
    // Rates and times go through Report_Number for a fixed number of digits, while byte counts are
    // written as whole integers.
    out += "    {\"rate_asked\": " + Report_Number(r.rate_asked, "%g") + ", \"rate_reached\": " + Report_Number(r.rate_reached, "%.6f") +
           ", \"bytes\": " + std::to_string(r.bytes) + ", \"encode_seconds\": " + Report_Number(r.encode_seconds, "%.4f") +
           ", \"decode_seconds\": " + Report_Number(r.decode_seconds, "%.4f") + ", \"planes\": {";
    for (int p = 0; p < Quality_Columns(f); ++p) {
      const Plane_Quality &q = r.planes[static_cast<size_t>(p)];
      // No comma goes before plane 0. The "lossless" flag is needed because db writes null for an
      // undefined PSNR as well as for an infinite one.
      out += std::string(p ? ", " : "") + "\"" + names[static_cast<size_t>(p)] + "\": {\"mean_psnr\": " + db(q.mean_psnr) +
             ", \"min_psnr\": " + db(q.min_psnr) + ", \"psnr_of_mean_mse\": " + db(q.psnr_of_mean) +
             ", \"lossless\": " + (std::isinf(q.psnr_of_mean) ? "true" : "false") + "}";
    }
    out += "}";
    if (f.planes() > 1) {
      out += ", \"uniform_all_psnr_of_mean_mse\": " + db(r.uniform_all_psnr) +
             ", \"shared_gain_db\": " + Json_Difference(Gain(r));
    }
    // Tested per row, so a row without a fresh encode simply lacks these members.
    if (r.fresh_bytes > 0)
      out += ", \"fresh_bytes\": " + std::to_string(r.fresh_bytes) + ", \"fresh_psnr_of_mean_mse\": " + db(r.fresh_psnr) +
             ", \"read_minus_fresh_db\": " + Json_Difference(Versus_Fresh(r));
    // JSON allows no comma after the last element, so only the rows before it get one.
    out += i + 1 < rows.size() ? "},\n" : "}\n";
  }
  // `more` follows the closed "rows" array, which is why each of its members must bring its own
  // leading comma.
  return out + "  ]" + more + "\n}\n";
}

std::string Report_Size_Line(const Report_Sizes &s) {
  // A zero version 2 size means there is nothing to compare with, and returning here also keeps
  // the division below from dividing by zero.
  if (s.version == 2 || s.version_2_bytes == 0) return "";
  char line[200];
  // The percentage is the change against version 2: 950 bytes beside 1000 give 100 * (0.95 - 1) =
  // -5.00%. Both sizes are made double first, since an integer division would drop the fraction.
  std::snprintf(line, sizeof line, "File at the top rate: version %d %llu bytes, version 2 %llu bytes (%+.2f%%).\n",
                s.version, static_cast<unsigned long long>(s.bytes), static_cast<unsigned long long>(s.version_2_bytes),
                100.0 * (static_cast<double>(s.bytes) / static_cast<double>(s.version_2_bytes) - 1));
  return line;
}

// Unlike the console line, this is written for version 2 as well; only the comparison size is left
// out when it is 0.
std::string Report_Size_JSON(const Report_Sizes &s) {
  return ",\n  \"file\": {\"version\": " + std::to_string(s.version) + ", \"bytes\": " + std::to_string(s.bytes) +
         (s.version_2_bytes > 0 ? ", \"version_2_bytes\": " + std::to_string(s.version_2_bytes) : std::string()) + "}";
}

} // namespace clip3d
