// The store's change feed: every way another program changes an item file is reported, a new
// collection is watched from then on, and files that are no items stay quiet.

#include <poll.h>

#include "pim/store/StoreWatch.h"
#include "tests/pim/StoreFixture.h"

namespace {

class StoreWatchTest : public StoreTest {
 protected:
  // Whether the feed reports a change within a second (after an event, the descriptor is
  // readable at once; the second only bounds a failure).
  bool Reported() {
    pollfd p{watch.Fd(), POLLIN, 0};
    return poll(&p, 1, 1000) == 1 && watch.TakeChanges();
  }
  bool Quiet() {
    pollfd p{watch.Fd(), POLLIN, 0};
    return poll(&p, 1, 100) == 0 || !watch.TakeChanges();
  }
  void Write(const std::string& path, const std::string& text) { WriteText(path, text); }
  CStoreWatch watch;
};

TEST_F(StoreWatchTest, ReportsWritesRenamesRemovalsAndNewCollections) {
  std::filesystem::create_directories(root + "/work");
  ASSERT_TRUE(watch.Start());
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_TRUE(Quiet());

  Write(root + "/work/a.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(Reported()) << "a new file";
  Write(root + "/work/a.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(Reported()) << "a file rewritten in place";
  Write(root + "/work/.tmp-a", "x");
  Write(root + "/work/notes.txt", "x");
  EXPECT_TRUE(Quiet()) << "files that are no items";
  std::filesystem::rename(root + "/work/.tmp-a", root + "/work/b.ics");
  EXPECT_TRUE(Reported()) << "an atomic write's rename";
  std::filesystem::rename(root + "/work/b.ics", root + "/b.moved");
  EXPECT_TRUE(Reported()) << "a file moved out";
  std::filesystem::remove(root + "/work/a.ics");
  EXPECT_TRUE(Reported()) << "a removal";

  Write(root + "/work/.tmp-d", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(Quiet());
  std::filesystem::create_hard_link(root + "/work/.tmp-d", root + "/work/d.ics");
  EXPECT_TRUE(Reported()) << "a complete file linked to its name (the store's new items)";
  std::filesystem::remove(root + "/work/.tmp-d");
  EXPECT_TRUE(Quiet());

  std::filesystem::create_directories(root + "/synced");
  EXPECT_TRUE(Reported()) << "a new collection";
  Write(root + "/synced/c.ics", "x");
  EXPECT_TRUE(Reported()) << "a file in the new collection";
}

// A root that is one calendar itself: its own item files are followed, rewritten in place too.
TEST_F(StoreWatchTest, TheRootsOwnItemFilesAreFollowed) {
  Write(root + "/a.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  ASSERT_TRUE(watch.Start());
  EXPECT_TRUE(Quiet());
  Write(root + "/a.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(Reported()) << "the root's file rewritten in place";
  Write(root + "/a.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(Reported()) << "and again";
}

// The root removed and made again (rm -rf and a restore), or moved away and replaced: the new
// folder and its collections are watched, the old one that was moved away is not.
TEST_F(StoreWatchTest, ARootThatIsReplacedIsWatchedAgain) {
  std::filesystem::create_directories(root + "/work");
  ASSERT_TRUE(watch.Start());

  std::filesystem::remove_all(root);
  EXPECT_TRUE(Reported()) << "the root removed";
  EXPECT_TRUE(Quiet());
  std::filesystem::create_directories(root + "/work");
  EXPECT_TRUE(Reported()) << "the root made again";
  Write(root + "/work/a.ics", "x");
  EXPECT_TRUE(Reported()) << "a file in the new root's collection";
  std::filesystem::create_directories(root + "/later");
  EXPECT_TRUE(Reported()) << "a new collection of the new root";
  Write(root + "/later/b.ics", "x");
  EXPECT_TRUE(Reported());

  const std::string old = root + ".old";
  std::filesystem::rename(root, old);
  EXPECT_TRUE(Reported()) << "the root moved away";
  Write(old + "/work/c.ics", "x");
  EXPECT_TRUE(Quiet()) << "the folder moved away is no longer the store";
  std::filesystem::create_directories(root + "-new/work");
  std::filesystem::rename(root + "-new", root);
  EXPECT_TRUE(Reported()) << "a folder moved in as the root";
  Write(root + "/work/d.ics", "x");
  EXPECT_TRUE(Reported());
  std::filesystem::remove_all(old);
}

TEST_F(StoreWatchTest, AMissingRootCannotBeWatched) {
  SetStoreRootSetting(root + "/missing");
  EXPECT_FALSE(watch.Start());
  EXPECT_EQ(watch.Fd(), -1);
  EXPECT_FALSE(watch.TakeChanges());
}

}  // namespace
