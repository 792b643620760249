// The message of the Clip_Error a piece of clip3d code throws, or "" when it throws none: the form in
// which the clip3d parser tests check their refusals.
#ifndef LG_TEST_CLIP_ERROR_TEXT_H
#define LG_TEST_CLIP_ERROR_TEXT_H

#include <string>

#include "clip_error.h"

template <typename Action> std::string Clip_Error_Text(Action action) {
  try {
    action();
  } catch (const clip3d::Clip_Error &e) {
    return e.what();
  }
  return "";
}

#endif
