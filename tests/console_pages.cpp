// A Windows program of the Wine tests' own that sets the code pages of the
// console it runs in, as a user's tool (or chcp, which sets both alike)
// does: the console keeps them for the programs that run in it next.
//
//   console_pages <input> <output>
//                            sets the console's input code page to <input>
//                            and its output code page to <output>
//
// Ends with status 0, or 1 (saying why on standard error) when there is no
// console or the console refused a code page, or 2 on a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: console_pages <input code page> <output code page>\n", stderr);
    return 2;
  }
  const UINT input = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
  const UINT output = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
  if (!::SetConsoleCP(input) || !::SetConsoleOutputCP(output)) {
    std::fprintf(stderr, "cannot set the code pages: error %lu\n", ::GetLastError());
    return 1;
  }
  // What the console holds now, which another program would see.
  if (::GetConsoleCP() != input || ::GetConsoleOutputCP() != output) {
    std::fprintf(stderr, "the console kept %u and %u\n", ::GetConsoleCP(), ::GetConsoleOutputCP());
    return 1;
  }
  return 0;
}
