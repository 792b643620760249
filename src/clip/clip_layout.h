// How a clip's frames become coder groups and back: consecutive groups of 16 frames (a short last
// group repeats its last frame), each plane its own group, a plane narrower or lower than the coder's
// minimum side padded by repeating its edge, and the rate rule that gives every plane the same bits
// per sample.
#ifndef LG_CLIP_LAYOUT_H
#define LG_CLIP_LAYOUT_H

#include <cstdint>
#include <vector>

#include "lossy_gray/codec.h"
#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

// The side the coder is given for a plane side: at least the smallest it takes.
int Coded_Side(int side);

// Samples the coder's group of plane `plane` holds (padded sides, 16 frames): what its stream declares.
uint64_t Coded_Samples(const Clip_Format &f, int plane);

// Plane `plane` of `frames` (1 to 16 of them) as one coder group.
lossy_gray::Group Plane_Group(const Clip_Format &f, int plane, const std::vector<Frame> &frames);
// Puts the visible part of a decoded plane group back into frames[0 .. frames.size() - 1].
void Crop_Plane_Group(const lossy_gray::Group &group, const Clip_Format &f, int plane, std::vector<Frame> *frames);

// The rate in bits per coded pixel that plane `plane` of a group of `frames` real frames is coded at
// when the group is coded at `rate` bits per luma pixel. Every plane gets rate * luma / all samples
// bits per real sample; the coder's budget counts padded samples and all 16 frames, so the rate is
// scaled by real / padded samples and by frames / 16. A mono clip of sides >= min_side in full
// groups is coded at `rate` exactly.
// The highest rate a clip takes, in bits per luma pixel. A tiny clip needs rates this high to come back
// lossless: its planes are padded to the coder's side and a short last group counts 16 frames, while
// the bits go to its real samples only. The coder caps its own budget, so no rate overflows.
constexpr float max_rate = 1e8f;

float Plane_Rate(const Clip_Format &f, int plane, int frames, double rate);

// The rate plane `plane` decodes at when its group, coded at `group_rate` with this plane's stream at
// `coded_rate`, is read at `rate` (at most group_rate): a plane coded by the uniform rule keeps that
// rule; one given another share of the bytes keeps its share.
float Plane_Rate_At(const Clip_Format &f, int plane, int frames, float group_rate, float coded_rate, float rate);

} // namespace lossy_gray::detail::lg_clip

#endif
