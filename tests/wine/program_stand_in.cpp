// Stands in for pavix.exe, which needs Qt for Windows: made a Windows program
// by the same CMake function, so that the test can look at what it made.
int main() { return 0; }
