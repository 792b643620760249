// Which names are URLs: the same rule whether or not this build can read them.
#include "url_files.h"

namespace clip3d {

bool Is_Url(const std::string &name) { return name.rfind("http://", 0) == 0 || name.rfind("https://", 0) == 0; }

} // namespace clip3d
