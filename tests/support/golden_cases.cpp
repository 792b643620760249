// Reading the golden tables (tab-separated, one header line).
#include "golden_cases.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "decoder_runs.h"

namespace {

// Loads the two golden tables into records and joins them. Read_Tsv splits each line after the
// header at its tabs, and Golden_Decodes looks up each decoding's compressed file among the
// Golden_Files to add the keyword and frame range. A table that cannot be opened gives no rows,
// and so no cases.
std::vector<std::vector<std::string>> Read_Tsv(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

} // namespace

std::vector<Golden_File> Golden_Files() {
  // files.tsv: case keyword first last bytes smoothing coded_rate file file_bytes file_sha256
  std::vector<Golden_File> files;
  for (const auto &row : Read_Tsv(Golden_Dir() + "/files.tsv"))
    if (row.size() >= 8)
      files.push_back({row[1], std::stoi(row[2]), std::stoi(row[3]), std::stoi(row[4]), std::stoi(row[5]), row[6],
                       row[7]});
  return files;
}

std::vector<Golden_Decode> Golden_Decodes() {
  std::map<std::string, Golden_File> by_file;
  for (const Golden_File &f : Golden_Files()) by_file[f.file] = f;
  std::vector<Golden_Decode> cases;
  // decodes.tsv: file decode_rate saved_frames_sha256 compare_output
  for (const auto &row : Read_Tsv(Golden_Dir() + "/decodes.tsv")) {
    // The count test also keeps the by_file lookup below from inserting a blank record for an
    // unknown file.
    if (row.size() < 4 || by_file.count(row[0]) == 0) continue;
    const Golden_File &f = by_file[row[0]];
    cases.push_back({row[0], row[1], row[2], row[3], f.keyword, f.first, f.last});
  }
  return cases;
}

std::string Golden_Decode_Name(const Golden_Decode &g) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is kept.
  // "x/a-0.5.txt" becomes "a_0_5".
  std::string name = g.compare_text.substr(g.compare_text.rfind('/') + 1);
  name = name.substr(0, name.rfind(".txt"));
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
