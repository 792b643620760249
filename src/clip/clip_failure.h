// How the clip layer fails: a message (the reason alone; callers add the file's name) and the status
// the C interface returns for it.
#ifndef LG_CLIP_FAILURE_H
#define LG_CLIP_FAILURE_H

#include <stdexcept>
#include <string>

#include "lossy_gray/lossy_gray.h"

namespace lossy_gray::detail::lg_clip {

class Clip_Failure : public std::runtime_error {
public:
  Clip_Failure(lg_status status, const std::string &message) : std::runtime_error(message), status_(status) {}
  lg_status status() const noexcept { return status_; }

private:
  lg_status status_;
};

inline Clip_Failure Invalid(const std::string &message) { return Clip_Failure(LG_ERROR_INVALID_ARGUMENT, message); }
inline Clip_Failure Corrupt(const std::string &message) { return Clip_Failure(LG_ERROR_CORRUPT, message); }
inline Clip_Failure Over_Limit(const std::string &message) { return Clip_Failure(LG_ERROR_LIMIT, message); }

} // namespace lossy_gray::detail::lg_clip

#endif
