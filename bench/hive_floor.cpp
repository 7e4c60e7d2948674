// The floor of the offline repair benchmark (offline_hives.py): what any program that changes
// these hives through hivex must do at least, and nothing else. Each hive given is opened for
// writing, written back whole and closed, one after another in the order given.
//   hive_floor [--all-open] HIVE...
// --all-open opens every hive before writing the first, as a program does that reads all of
// them before it changes any: a reference for where the time of such a program goes.
#include <hivex.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

hive_h* Open(const char* path) {
  hive_h* h = hivex_open(path, HIVEX_OPEN_WRITE);
  if (!h) std::perror(path);
  return h;
}

bool CommitAndClose(hive_h* h, const char* path) {
  const bool ok = hivex_commit(h, nullptr, 0) == 0;
  if (!ok) std::perror(path);
  hivex_close(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool all_open = argc > 1 && std::strcmp(argv[1], "--all-open") == 0;
  const int first = all_open ? 2 : 1;
  if (all_open) {
    std::vector<hive_h*> hives;
    for (int i = first; i < argc; ++i) {
      hives.push_back(Open(argv[i]));
      if (!hives.back()) return 1;
    }
    for (int i = first; i < argc; ++i)
      if (!CommitAndClose(hives[i - first], argv[i])) return 1;
    return 0;
  }
  for (int i = first; i < argc; ++i) {
    hive_h* h = Open(argv[i]);
    if (!h || !CommitAndClose(h, argv[i])) return 1;
  }
  return 0;
}
