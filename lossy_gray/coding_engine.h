// The bit-plane tree coder: coding globals, node list, significant-coefficient store, context models and
// the passes. The shared functions are compiled once per side, into namespace enc_side (ENCODER_SIDE
// defined: data_file is an Encoder) or dec_side (data_file is a Decoder); the stream-touching functions
// have an encoder version (encoder_side.cpp) and a decoder version (decoder_side.cpp).
//
// Include with CODING_SIDE defined. A translation unit may include this header once per side (undefine
// and redefine CODING_SIDE and ENCODER_SIDE in between) to drive both sides.
#include "aritcode.h"
#include "general3D.h"
#include "image_bw3D.h"

#ifndef CODING_SIDE
#error "define CODING_SIDE (enc_side or dec_side) before including coding_engine.h"
#endif

#ifndef LG_CODING_ENGINE_COMMON_H
#define LG_CODING_ENGINE_COMMON_H

// One group of 2x2x2 coefficients in the node list.
struct Tree_Node {
  Image_Coord coord; // member 0 of the group
  long state;        // bits 2i, 2i+1: member i's field; bits 16-23: level code (8, 6, 4, 2)
  Tree_Node *next;
};

// Member i of a group sits at (x + SHF_x[i], y + SHF_y[i], z + SHF_z[i]): i = 4 dz + 2 dx + dy.
constexpr int SHF_x[8] = {0, 0, 1, 1, 0, 0, 1, 1};
constexpr int SHF_y[8] = {0, 1, 0, 1, 0, 1, 0, 1};
constexpr int SHF_z[8] = {0, 0, 0, 0, 1, 1, 1, 1};

constexpr int Context_Count = 164;  // rows of model_count
constexpr int Max_Passes = 64;      // threshold_bits (at most 31) + 32 passes, plus one spare

#endif

namespace CODING_SIDE {

#ifdef ENCODER_SIDE
typedef Encoder Coded_Stream;
#else
typedef Decoder Coded_Stream;
#endif

// Inputs set by the program driver.
extern int threshold_bits;
extern long byte_budget;
extern Image_Coord pyramid_dim;
extern Image_Coord dimension;
extern int smoothing;
extern int mean;
extern int mean_shift;
extern int pel_bytes;
extern float bit_rate;
extern float rate_mult;

// State of one Process_Image run.
extern int min_bits;
extern Pel_Type threshold;
extern Pel_Type act_value;
extern float bias_const_1;
extern float bias_const_2;
extern float bias[Max_Passes];
extern long root_code;
extern Image_Coord root_dim;
extern Tree_Node *LISP_head;
extern Tree_Node *LISP_end;

// Significant-coefficient store: parts of LSP_dim.y references, each filled from its last slot down.
extern Image_Coord LSP_dim;
extern int LSP_plane;
extern int LSP_part;
extern int LSP_idx;
extern Pel_Type ***LSP_mtx;
extern Pel_Type **LSP_ptr;
extern Pel_Type **LSP_mark[Max_Passes];

// Context models.
extern int model_count[Context_Count][5];
extern Adaptive_Model group_model[9];
extern Adaptive_Model node_model[Context_Count];
extern Adaptive_Model desc_model[Context_Count];

extern Image_BW image;
extern Coded_Stream data_file;
extern Chronometer code_time;
extern Chronometer total_time;
#ifdef ENCODER_SIDE
extern Image_BW max_image;
#endif

// Context models.
void Init_Model();
int Find_Model(const int count[4]);
void Set_Up_Models();

// Passes: 0 to go on, 1 when the byte budget was reached.
int Sorting_Pass();
void Node_Test(Tree_Node *act_node);
void Desc_Test(Tree_Node *act_node);
int Refinement_Pass();
void Process_Image();

// Stream-touching functions, one version per side.
int Node_Transition(int old_st, const Image_Coord &pc, int *signs);
int Desc_Transition(int old_st, const Image_Coord &pc);
void Output_Signs(int nb, int sd, const Image_Coord &pc);

#ifdef ENCODER_SIDE
int Calc_Max_Image();
Pel_Type Max_Desc_Val(int l, int x, int y, int z);
#endif

} // namespace CODING_SIDE
