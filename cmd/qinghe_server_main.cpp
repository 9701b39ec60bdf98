#include <cstdio>

int main() {
  std::puts("qinghe-server: not built yet");
  return 0;
}
