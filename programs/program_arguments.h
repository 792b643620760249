// What enc3d and dec3d share on their command lines: the banner, the conversion of numeric arguments,
// and the test that the frame numbers span one group of 16 frames.
#ifndef LG_PROGRAM_ARGUMENTS_H
#define LG_PROGRAM_ARGUMENTS_H

constexpr int Frames_Per_Group = 16;

void Print_Banner(const char *program);

// strtol in base 10, limited to the int range; text without a number gives 0, nothing is reported.
int Int_Argument(const char *text);

// strtod stored as float; a value beyond the float range becomes infinite rather than undefined.
float Rate_Argument(const char *text);

// Prints the frame-span message and ends the program with status 0 unless last_f - first_f is 15.
void Check_Frame_Span(int first_f, int last_f);

#endif
