// What enc3d and dec3d share on their command lines: the banner, the conversion of numeric arguments,
// and the test that the frame numbers span one group of 16 frames.
#ifndef LG_PROGRAM_ARGUMENTS_H
#define LG_PROGRAM_ARGUMENTS_H

constexpr int Frames_Per_Group = 16;

void Print_Banner(const char *program);

// The name the program was started under, or `own_name` when the caller gave none (argc 0, or an empty
// argv[0], which is what the kernel passes instead of a missing one).
const char *Program_Name(int argc, char **argv, const char *own_name);

// The argument `text`, named `name` in the usage text, as a decimal int (leading blanks and a sign
// allowed). Anything else, trailing characters included, or a value beyond the int range, fails naming
// the argument.
int Int_Argument(const char *text, const char *name);

// The argument as a rate in bits per pixel: a decimal number, finite and not negative, that fits a float
// once rounded; anything else fails naming the argument.
float Rate_Argument(const char *text, const char *name);

// Input_Float for a rate: a negative, infinite or NaN answer is invalid data, asked for again.
float Input_Rate(const char *prompt);

// Prints the frame-span message and ends the run with status 1 unless last_f - first_f is 15.
void Check_Frame_Span(int first_f, int last_f);

#endif
