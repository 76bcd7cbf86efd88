// STUB: replaced by the receive work.
int main() { return 0; }
