// gnuplot driving: the data go inline in the script, the PNG to a temporary name renamed into place.
#include "report_plot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clip_error.h"
#include "interrupt_cleanup.h"
#include "notes.h"
#include "output_file.h"

namespace clip3d {

namespace {

// Single-quoted for gnuplot: a quote inside is doubled.
std::string Quoted(const std::string &s) {
  std::string out = "'";
  for (char c : s) {
    out.push_back(c);
    // The quote was already pushed above, so this second one makes the pair: it's becomes 'it''s'.
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

// Points of the plotted columns whose PSNR is infinite.
size_t Lossless_Points(const Video_Format &f, const std::vector<Report_Row> &rows) {
  size_t n = 0;
  for (const Report_Row &r : rows)
    for (size_t p = 0; p < Report_Plane_Names(f).size(); ++p) n += std::isfinite(r.planes[p].psnr_of_mean) ? 0 : 1;
  return n;
}

std::string Script(const Video_Format &f, const std::vector<Report_Row> &rows, const std::string &png) {
  const std::vector<std::string> names = Report_Plane_Names(f);
  std::string s = "set terminal pngcairo size 900,600\nset output " + Quoted(png) +
                  "\nset title 'Rate-distortion: " + Describe(f) + Lossless_Note(f, rows) +
                  "'\nset xlabel 'bits per luma pixel'\n"
                  "set ylabel 'PSNR of the mean MSE (dB)'\nset grid\nset key bottom right\nplot ";
  // Each '-' makes gnuplot read one data block from the script itself, so the blocks below must
  // follow in the same plane order.
  for (size_t p = 0; p < names.size(); ++p)
    s += std::string(p ? ", " : "") + "'-' using 1:2 with linespoints title " + Quoted(names[p]);
  s += "\n";
  for (size_t p = 0; p < names.size(); ++p) {
    for (const Report_Row &r : rows) {
      const double db = r.planes[p].psnr_of_mean;
      if (std::isfinite(db)) s += std::to_string(r.rate_reached) + " " + std::to_string(db) + "\n";
    }
    // A line with just "e" ends a plane's inline data; without it gnuplot would take the next
    // plane's points as part of this one.
    s += "e\n";
  }
  return s;
}

} // namespace

const char no_gnuplot[] = "gnuplot is not installed (tools/setup.sh installs it)";

std::string Lossless_Note(const Video_Format &f, const std::vector<Report_Row> &rows) {
  const size_t n = Lossless_Points(f, rows);
  return n == 0 ? "" : " (" + Count_Of(static_cast<uint64_t>(n), "lossless point") + " left out)";
}

std::string Find_On_Path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string dirs = path;
  size_t start = 0;
  // With <= an empty entry after a trailing colon is still looked at: "/usr/bin:" has size 9, its
  // colon is at 8, and start becomes 9.
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

std::string Plot_Rate_Distortion(const Video_Format &f, const std::vector<Report_Row> &rows, const std::string &path,
                                 bool force) {
  const std::string gnuplot = Find_On_Path("gnuplot");
  if (gnuplot.empty()) return no_gnuplot;
  // Each row gives one point per plotted column. With no rows both sides are 0, so that case ends
  // here too.
  if (Lossless_Points(f, rows) == rows.size() * Report_Plane_Names(f).size())
    return "every point is lossless (infinite PSNR): nothing to plot";
  // Checked before gnuplot starts, so a refused path costs no drawing and leaves no temporary
  // file.
  Refuse_Existing(path, force);
  const std::string temp = path + ".part-plot.png";
  // gnuplot reads the script on its standard input; its own messages go to our standard error.
  const std::string command = "'" + gnuplot + "'";
  // popen hands the command to a shell, hence the quotes around the path. A shell that cannot run
  // the program shows up in pclose's status, not as a null pipe.
  std::FILE *pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return std::string("cannot run gnuplot: ") + std::strerror(errno);
  // Registered before the script is sent, since gnuplot can create the file as soon as it has read
  // the commands.
  const long cleanup_slot = Register_Temporary(temp); // gnuplot makes it; an interrupt removes it
  const std::string script = Script(f, rows, temp);
  std::fwrite(script.data(), 1, script.size(), pipe);
  // pclose sends end of input and waits for gnuplot to exit, so the checks below see the finished
  // file.
  const int status = pclose(pipe);
  struct stat st;
  if (status != 0 || stat(temp.c_str(), &st) != 0 || st.st_size == 0) {
    unlink(temp.c_str());
    Forget_Temporary(cleanup_slot);
    return "gnuplot failed to draw " + path;
  }
  const bool renamed = std::rename(temp.c_str(), path.c_str()) == 0;
  // Saved at once, because unlink and Forget_Temporary may overwrite errno before the message is
  // built.
  const int rename_error = errno;
  if (!renamed) unlink(temp.c_str());
  // Released on both outcomes and before the throw, after the temporary name has been renamed or
  // unlinked.
  Forget_Temporary(cleanup_slot);
  if (!renamed) throw File_Error(path, std::string("cannot rename into place: ") + std::strerror(rename_error));
  return "";
}

} // namespace clip3d
