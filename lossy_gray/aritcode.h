// Adaptive arithmetic coding with 16-bit code values: the adaptive frequency model, the encoder that
// writes a compressed file and the decoder that reads it back.
// (Skeleton: declarations only; bodies and inline hot paths to be filled in.)
#ifndef LG_ARITCODE_H
#define LG_ARITCODE_H

#include <cstdio>

class Encoder;
class Decoder;

class Adaptive_Model {
public:
  Adaptive_Model();
  ~Adaptive_Model();
  Adaptive_Model(const Adaptive_Model &) = delete;
  Adaptive_Model &operator=(const Adaptive_Model &) = delete;

  void set_symbols(int s);
  void reset();

private:
  friend class Encoder;
  friend class Decoder;
  void new_interval(int symbol, long *l, long *h);
  int select_symbol(long value, long *l, long *h);
  void update(int index);

  int max_f;
  int nsb;
  int *cum_f;
  int *freq;
  int *indx_to_sb;
  int *sb_to_indx;
};

class Encoder {
public:
  Encoder();
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  void open_file(const char *file_name);
  void open_file();
  void code_symbol(int s, Adaptive_Model &model);
  void code_bits(int bits, int word);
  int code_bit(int b);
  long bytes_used() const;
  long symbols_encoded() const;
  void close_file();
  void close_file(const char *file_name);

private:
  FILE *out_file;
  int bit_buffer;
  int bit_index;
  int closed;
  int temp;
  long byte_counter;
  long symbol_counter;
  int low;
  int high;
  long bits_to_follow;
};

class Decoder {
public:
  Decoder();
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  void open_file(const char *file_name);
  int decode_symbol(Adaptive_Model &model);
  int decode_bits(int bits);
  int decode_bit();
  long bytes_used() const;
  void close_file();
  int end_of_file() const;
  long symbols_decoded() const;
  long message_symbols() const;

private:
  FILE *in_file;
  int bit_buffer;
  int bit_index;
  int extra_bits;
  int ext_stop;
  int closed;
  int low;
  int high;
  int value;
  long symbol_counter;
  long byte_counter;
  long mss_symbols;
};

#endif
