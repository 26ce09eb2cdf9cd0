// The floor of kvl's start: a C++ program that prints one line through
// iostream, as `kvl --version` does, linked with the C++ standard library
// and nothing else, built with the project's own flags. bench/run.sh puts
// `kvl --version` beside it.

#include <iostream>

int main() {
  std::cout << "hello 1.0.0\n";
  return 0;
}
