// The clip3d commands; each takes the words after its name and returns the exit status.
#ifndef CLIP3D_COMMANDS_H
#define CLIP3D_COMMANDS_H

#include <string>
#include <vector>

namespace clip3d {

using Words = std::vector<std::string>;

int Run_Encode(const Words &words);
int Run_Decode(const Words &words);
int Run_Cut(const Words &words);
int Run_Info(const Words &words);
int Run_Extract(const Words &words);
int Run_Join(const Words &words);
int Run_Report(const Words &words);
int Run_Test(const Words &words);

} // namespace clip3d

#endif
