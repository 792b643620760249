// dec3d: command line, then the decoder pipeline. (Placeholder.)
#include "coding_engine.h"
int main() { return 0; }
