/*
 * Decodes index records on first request and caches them by position under a mutex.
 */
#include "pim/store/IndexedFiles.h"

CIndexedFiles::CIndexedFiles(StoreIndexView view) : view(std::move(view)) {}

std::shared_ptr<const IcsFile> CIndexedFiles::FileAt(size_t position) const {
  if (position >= view.Count()) {
    return nullptr;
  }
  std::lock_guard lock(mutex);
  auto& slot = decoded[position];
  if (!slot) {
    slot = view.FileAt(position);
    // The empty file keeps a failed decode from being retried.
    if (!slot) {
      slot = std::make_shared<IcsFile>();
    }
  }
  return slot;
}
