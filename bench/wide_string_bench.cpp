// Copy by value is the normal way strings travel: it must cost one atomic increment and no
// allocation. Changes allocate one exact block each.

#include <benchmark/benchmark.h>

#include "base/WideString.h"

namespace {

void BM_CopyShared(benchmark::State& state) {
  const CWideString original(u"context.NewAppointment");
  for (auto _ : state) {
    CWideString copy = original;
    benchmark::DoNotOptimize(copy.GetText());
  }
}
BENCHMARK(BM_CopyShared);

void BM_AssignFromText(benchmark::State& state) {
  CWideString s;
  for (auto _ : state) {
    s = u"context.NewAppointment";
    benchmark::DoNotOptimize(s.GetText());
  }
}
BENCHMARK(BM_AssignFromText);

void BM_AppendGrowing(benchmark::State& state) {
  for (auto _ : state) {
    CWideString s;
    for (int i = 0; i < state.range(0); ++i) {
      s += u"ab";
    }
    benchmark::DoNotOptimize(s.GetText());
  }
}
BENCHMARK(BM_AppendGrowing)->Arg(16)->Arg(256);

void BM_Format(benchmark::State& state) {
  CWideString s;
  for (auto _ : state) {
    s.Format(u"%02i:%02i %s", 9, 5, u"Meeting");
    benchmark::DoNotOptimize(s.GetText());
  }
}
BENCHMARK(BM_Format);

}  // namespace
