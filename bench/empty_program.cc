// A C++ program that does nothing: the peak memory of any program of this
// build, against which the tools' peak memory is measured.
int main() { return 0; }
