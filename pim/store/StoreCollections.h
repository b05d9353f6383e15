#pragma once
// The collections of a root as the user sees them: their names and colours (vdirsyncer's
// metadata files), whether they are hidden or may be written (their folder, the settings), and
// which one new appointments and new tasks go to.

#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreState.h"

// Reads a collection's `displayname` and `color` files into it.
void ReadCollectionMetadata(Collection& c);

// The settings' generation moves with every SetCollectionSettings, so that snapshots made
// under other settings are made again.
uint64_t CollectionSettingsGeneration();
bool IsHiddenCollection(const Collection& c);
bool IsWritableCollection(const Collection& c);

// Every collection of the state, in display-name order, with the defaults marked.
std::vector<StoreCollection> ListCollections(const StoreRootState& s);

// Where a new item of a kind goes: the collection's key in s.collections (the empty key is the
// root's own collection), or, when none fits, the name of a collection folder to make.
struct NewItemPlace {
  std::string key;
  std::string folderToMake;  // "calendar" or "tasks"; empty when key names the place
};
NewItemPlace DefaultPlaceFor(const StoreRootState& s, ItemKind kind);
// The key of the collection with that id; false when there is none.
bool FindCollectionById(const StoreRootState& s, const std::string& id, std::string& key);

// The folder a new item of the kind goes into, for the collection with the given id (empty: the
// default one), made when it is the default folder still to be made; sets dir and id, or says
// why it cannot be written.
WriteResult PrepareNewItemFolder(StoreRootState& s, ItemKind kind, const std::string& wantedId, std::string& dir,
                                 std::string& id);

// The same for a writer without a session (the import), in the store at root.
WriteResult NewItemFolderIn(const std::string& root, ItemKind kind, std::string& dir, std::string& id);
