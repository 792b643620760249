// enc3d: command line, then the encoder pipeline. (Placeholder.)
#include "coding_engine.h"
int main() { return 0; }
