// Writes a deterministic synthetic 16-frame sequence. (Placeholder.)
int main() { return 0; }
