// STUB: replaced by the ADIF work.
int main() { return 0; }
