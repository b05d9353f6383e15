// The store's reading of a file: parsing, series expansion over a window, and the two edits
// the program makes, whose output must read back. Inputs starting with '#' are the body of a
// store index instead, behind a valid header. Inputs reach the store's own limit of 4 MB:
//   build-fuzz/tests/fuzz/fuzz_ics -max_len=4194304 -dict=tests/fuzz/ics.dict corpus/ /work/shared/data/

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pim/store/IcsEdit.h"
#include "pim/store/IcsItems.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/StoreIndex.h"
#include "tests/fuzz/IcsTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::AcceptIcsInput(size)) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == '#') {
    std::string index;
    const auto add = [&](const std::string& s) {
      const int64_t n = static_cast<int64_t>(s.size());
      index.append(reinterpret_cast<const char*>(&n), sizeof n).append(s);
    };
    add("/tmp/pelmora-fuzz-root");
    add("zone");
    const int64_t written = INT64_MAX;
    index.append(reinterpret_cast<const char*>(&written), sizeof written).append(text, 1);
    // Sealed with its checksum, so that the decoding behind the check is what is fuzzed.
    const StoreIndexView view = ParseStoreIndex(SealStoreIndex(index), "/tmp/pelmora-fuzz-root", "zone");
    for (size_t i = 0; i < view.Count(); ++i) {
      const IndexedFile entry = view.At(i);
      if (!entry.file || view.Find(entry.path, entry.version) == nullptr) {
        continue;
      }
      std::vector<IcsOccurrence> occurrences;
      for (const IcsItem& item : entry.file->items) {
        CollectOccurrences(item, WallFromFields(2024, 1, 1, 0, 0, 0), WallFromFields(2024, 2, 1, 0, 0, 0), occurrences);
      }
    }
    return 0;
  }
  IcsFile file;
  std::string error;
  if (!ParseIcsText(text, file, error)) {
    return 0;
  }
  const WallTime from = WallFromFields(2024, 1, 1, 0, 0, 0);
  const WallTime to = WallFromFields(2024, 3, 1, 0, 0, 0);
  std::vector<IcsOccurrence> occurrences;
  for (const IcsItem& item : file.items) {
    CollectOccurrences(item, from, to, occurrences);
  }
  if (!file.writable || file.items.empty()) {
    return 0;
  }
  const IcsItem& item = file.items.front();
  IcsItemRef ref{item.kind, item.idKey, false, 0};
  if (!occurrences.empty() && item.isRecurring) {
    ref.hasOccurrence = true;
    ref.occurrenceKey = occurrences.front().key;
  }
  std::string edited;
  const IcsEditResult result =
      size % 2 ? EditDelete(text, ref, 1700000000, edited) : EditSetComplete(text, ref, true, 1700000000, edited);
  if (result == IcsEditResult::changed) {
    IcsFile again;
    if (!ParseIcsText(edited, again, error)) {
      std::abort();  // the store would have written a file it cannot read
    }
  }
  return 0;
}
