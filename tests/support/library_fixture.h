// Helpers for tests of the library's public interface: groups read from raster frames or made
// synthetically, files as byte vectors, and the rate whose byte budget is a given count.
#ifndef LG_TEST_LIBRARY_FIXTURE_H
#define LG_TEST_LIBRARY_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "lossy_gray/codec.h"

typedef std::vector<unsigned char> Bytes;

// Frames first .. first + 15 of keyword (raster files), as enc3d reads them.
lossy_gray::Group Read_Group(const std::string &keyword, int first, int bytes);
Bytes Read_Bytes(const std::string &path);
// A deterministic group of the given size and depth: a moving pattern with some noise, from seed.
lossy_gray::Group Synthetic_Group(int width, int height, int bytes, unsigned seed);
// The smallest float rate whose byte budget for width x height is exactly budget.
float Rate_For_Budget(long budget, int width, int height);

#endif
