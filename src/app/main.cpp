// Program entry of tolva.
#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::printf("Parallel version of TOLVA (5.7a) with SCE (OpenMP).\n");
  return 0;
}
