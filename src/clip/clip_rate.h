// Rates as the clip layer takes them: doubles from every caller, checked here once, and single
// precision inside and in the file.
#ifndef LG_CLIP_RATE_H
#define LG_CLIP_RATE_H

namespace lossy_gray::detail::lg_clip {

// A rate to encode at: its nearest float, which is what the file keeps and the groups are coded at,
// above 0 and at most max_rate, else Invalid (clip3d and the Python package check their arguments by
// the same rule: rounded to single precision first).
float Encoding_Rate(double rate);

// A rate to read (or cut) at: 0 or above and finite, else Invalid. The nearest float, as the file's
// rates are (a clip coded at 0.1 read at 0.1 gives all its bytes); beyond every float, the largest. A
// rate reached is reported as at most the rate asked, never as the float above it.
float Reading_Rate(double rate);

} // namespace lossy_gray::detail::lg_clip

#endif
