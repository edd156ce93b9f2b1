#include <cstdio>
int main() { std::puts("adc786"); return 0; }
