// Coding globals of one side (enc_side or dec_side), the significant-coefficient store and the node list
// helpers: growing the store by parts, reading it by insertion index, and appending offspring groups.
#include <climits>
#include <cstring>
#include <new>

#include "coding_engine.h"

namespace CODING_SIDE {

namespace {
const char *const L_MSG = "LSP";
} // namespace

int threshold_bits = 0;
long byte_budget = 0;
Image_Coord pyramid_dim = {0, 0, 0};
Image_Coord dimension = {0, 0, 0};
int smoothing = 0;
int mean = 0;
int mean_shift = 0;
int pel_bytes = 1;
float bit_rate = 0.0f;
float rate_mult = 0.0f;

int min_bits = -32;
Pel_Type threshold = 0.0f;
Pel_Type act_value = 0.0f;
float bias_const_1 = 0.0f;
float bias_const_2 = 0.0f;
float bias[Max_Passes];
long root_code = 0x80000;
Image_Coord root_dim = {0, 0, 0};
Tree_Node *LISP_head = nullptr;
Tree_Node *LISP_end = nullptr;

Image_Coord LSP_dim = {0, 0, 0};
int LSP_plane = 0;
int LSP_part = 0;
int LSP_idx = 0;
Pel_Type ***LSP_mtx = nullptr;
Pel_Type **LSP_ptr = nullptr;
Pel_Type **LSP_mark[Max_Passes];
int LSP_capacity = 0;

int model_count[Context_Count][5];

// Objects are destroyed in reverse order: the model banks release their tables first, then max_image
// and image their volumes.
Image_BW image;
#ifdef ENCODER_SIDE
Image_BW max_image;
#endif
Coded_Stream data_file;
Chronometer code_time;
Chronometer total_time;
Adaptive_Model group_model[9];
Adaptive_Model node_model[Context_Count];
Adaptive_Model desc_model[Context_Count];

Tree_Node_Pool node_pool;
std::ptrdiff_t image_member_offset[8];
#ifdef ENCODER_SIDE
std::ptrdiff_t max_member_offset[8];
#endif

long budget_tests = 0;
long budget_test_limit = LONG_MAX;

void New_Store_Part() {
  if (LSP_part == LSP_capacity) {
    // More coefficients are significant than the nominal capacity: double the part table.
    const int grown = LSP_capacity > 0 ? 2 * LSP_capacity : 1;
    Pel_Type ***table = new (std::nothrow) Pel_Type **[grown];
    Test_Pointer(table, L_MSG);
    if (LSP_part > 0) std::memcpy(table, LSP_mtx, sizeof(Pel_Type **) * static_cast<size_t>(LSP_part));
    delete[] LSP_mtx;
    LSP_mtx = table;
    LSP_capacity = grown;
  }
  Pel_Type **part = new (std::nothrow) Pel_Type *[LSP_dim.y];
  Test_Pointer(part, L_MSG);
  LSP_mtx[LSP_part++] = part;
  LSP_ptr = part;
  LSP_idx = LSP_dim.y;
}

long Store_Size() {
  return static_cast<long>(LSP_part) * LSP_dim.y - LSP_idx;
}

Pel_Type **Store_Entry(long j) {
  const long part = j / LSP_dim.y;
  const long slot = LSP_dim.y - 1 - j % LSP_dim.y;
  return &LSP_mtx[part][slot];
}

void Release_Store() {
  for (int p = LSP_part - 1; p >= 0; --p) delete[] LSP_mtx[p];
  delete[] LSP_mtx;
  LSP_mtx = nullptr;
  LSP_ptr = nullptr;
  LSP_part = 0;
  LSP_idx = 0;
  LSP_capacity = 0;
}

Tree_Node *Append_Offspring(long ns, const Image_Coord &pc, int i) {
  const long level = ns & 0xFF0000;
  long state = level - 0x20000;
  // The finest level has no descendants: all its descendant bits are set from the start.
  if (state <= 0x2FFFF) state += 0xAAAA;
  Tree_Node *node = node_pool.acquire();
  if (level >= root_code) {
    node->coord = {pc.x + SHF_x[i] * root_dim.x, pc.y + SHF_y[i] * root_dim.y, pc.z + SHF_z[i] * root_dim.z};
  } else {
    node->coord = {2 * (pc.x + SHF_x[i]), 2 * (pc.y + SHF_y[i]), 2 * (pc.z + SHF_z[i])};
  }
  node->state = state;
  node->next = nullptr;
  LISP_end->next = node;
  LISP_end = node;
  return node;
}

void Release_Node_List() {
  node_pool.release_all();
  LISP_head = nullptr;
  LISP_end = nullptr;
}

} // namespace CODING_SIDE
