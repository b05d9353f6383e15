// A collection's files kept partly as index positions: every way of changing the set leaves
// one name once, in name order, with the entry last given for it.

#include "pim/store/CollectionFiles.h"

#include <gtest/gtest.h>

#include "pim/store/IndexedFiles.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreState.h"
#include "tests/pim/StoreFixture.h"

namespace {

class CollectionFilesTest : public StoreTest {
 protected:
  // An index of cal/a, cal/c, cal/e and a sub-folder's file between them, an hour old.
  std::shared_ptr<const CIndexedFiles> Index() {
    std::vector<IndexedFile> files;
    int64_t inode = 10;
    for (const char* path : {"/cal/a.ics", "/cal/c.ics", "/cal/d/x.ics", "/cal/e.ics"}) {
      files.push_back({root + path, Version(inode++), std::make_shared<IcsFile>()});
    }
    SaveStoreIndex(root, files, {{root + "/cal", Version(1)}}, WatchToken{});
    auto index = std::make_shared<const CIndexedFiles>(LoadStoreIndex(root));
    EXPECT_EQ(index->View().Count(), 4u);
    return index;
  }

  static FileVersion Version(int64_t inode) {
    return {NowNs() - 3'600'000'000'000, static_cast<uint64_t>(inode), 1, 100};
  }

  static std::string Listed(const CollectionFiles& files) {
    std::string out;
    for (const auto& [name, entry] : files) {
      out += std::string(name) + (entry.file ? "+file" : "") +
             (entry.indexed != kNotIndexed ? "@" + std::to_string(entry.indexed) : "") + " ";
    }
    return out;
  }
};

TEST_F(CollectionFilesTest, RecordedAndOtherFilesAreOneSetInNameOrder) {
  const auto index = Index();
  const std::string folder = root + "/cal";
  const auto recorded = [&](uint32_t position) {
    return FileEntry{index->View().VersionAt(position), nullptr, false, position, false};
  };
  const auto parsed = [] { return FileEntry{{}, std::make_shared<IcsFile>(), false, kNotIndexed, false}; };
  CollectionFiles files(index, folder);
  files.Append("a.ics", recorded(0));
  files.Append("b.ics", parsed());
  files.Append("c.ics", recorded(1));
  FileEntry young = recorded(3);
  young.racy = true;  // not what the record says: kept as an entry of its own
  files.Append("e.ics", young);
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(Listed(files), "a.ics@0 b.ics+file c.ics@1 e.ics@3 ");
  ASSERT_TRUE(files.Find("e.ics"));
  EXPECT_TRUE(files.Find("e.ics")->racy);
  ASSERT_TRUE(files.Find("c.ics"));
  EXPECT_EQ(files.Find("c.ics")->version, index->View().VersionAt(1));
  EXPECT_FALSE(files.Find("d.ics"));
  EXPECT_FALSE(files.Find("d/x.ics"));

  files.Insert("c.ics", parsed());  // a recorded file read again
  files.Insert("0.ics", parsed());
  files.Erase("a.ics");
  files.Erase("b.ics");
  files.Erase("zz.ics");  // not there: nothing changes
  EXPECT_EQ(Listed(files), "0.ics+file c.ics+file e.ics@3 ");
  EXPECT_EQ(files.size(), 3u);
  ASSERT_TRUE(files.Find("c.ics"));
  EXPECT_TRUE(files.Find("c.ics")->file);
  EXPECT_FALSE(files.Find("a.ics"));

  files.clear();
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(Listed(files), "");
}

TEST_F(CollectionFilesTest, WithoutAnIndexEveryFileIsAnEntry) {
  CollectionFiles files;
  files.Append("a.ics", FileEntry{});
  files.Insert("b.ics", FileEntry{{}, nullptr, false, 7, false});
  EXPECT_EQ(Listed(files), "a.ics b.ics@7 ");
  files.Erase("a.ics");
  EXPECT_EQ(Listed(files), "b.ics@7 ");
}

}  // namespace
