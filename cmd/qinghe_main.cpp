#include <cstdio>

int main() {
  std::puts("qinghe: the app is not built yet");
  return 0;
}
