// Long ranges read in turn: the same records in the same order as one query, without ids.

#include "tests/pim/StoreFixture.h"

namespace {

class PimSessionStreamTest : public StoreTest {};

TEST_F(PimSessionStreamTest, AStreamedRangeIsTheQueryOfTheWholeRangeWithoutIds) {
  AddCollection("google");
  AddCollection("nextcloud");
  AddCollection("outlook");
  AddCollection("thunderbird");
  AddCollection("series");
  CPimSession session;
  // From inside one year to inside another, across several: each year's part in turn.
  AppointmentList whole;
  session.QueryAppointments({2021, 3, 15}, {2026, 2, 10}, whole, RecordText::withSubjects);
  TaskList wholeTasks;
  session.QueryTasks({2021, 3, 15}, {2026, 2, 10}, wholeTasks, RecordText::withSubjects);
  ASSERT_GT(whole.GetCount(), 100);  // the fixture's series reach across the years
  ASSERT_GT(wholeTasks.GetCount(), 0);

  AppointmentList streamed;
  int ids = 0;
  EXPECT_EQ(session.StreamAppointments({2021, 3, 15}, {2026, 2, 10},
                                       [&](const AppointmentRecord& r) {
                                         ids += r.oid != 0;
                                         streamed.Add(r);
                                       }),
            whole.GetCount());
  TaskList streamedTasks;
  EXPECT_EQ(session.StreamTasks({2021, 3, 15}, {2026, 2, 10},
                                [&](const TaskRecord& r) {
                                  ids += r.oid != 0;
                                  streamedTasks.Add(r);
                                }),
            wholeTasks.GetCount());
  EXPECT_EQ(Describe(streamed), Describe(whole));
  EXPECT_EQ(Describe(streamedTasks), Describe(wholeTasks));
  EXPECT_EQ(ids, 0);

  int calls = 0;
  EXPECT_EQ(session.StreamAppointments({2026, 2, 10}, {2021, 3, 15}, [&](const AppointmentRecord&) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);  // a range that ends before it starts holds nothing
}

}  // namespace
