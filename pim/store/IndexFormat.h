#pragma once
// The byte layout of an index file, which its reading and its writing share.
// File layout: magic; the checksum of the rest; root, zone key, time written; the zone table;
// the folder table; the records (fixed width, sorted by path); four span tables (singles and
// others, of events and of tasks); the occurrence runs and the occurrence table; the reminder
// reach table; then the paths and the encoded files, which records point into.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pim/store/StoreIndex.h"

namespace store_index {

// The folder of the index files; empty when neither XDG_CACHE_HOME nor HOME is usable.
std::string CacheFolder();
// The name of a root's index file in that folder.
std::string IndexName(const std::string& root);

// A checksum against damage, not against intent: a bit flipped or a byte changed anywhere
// in an index of several megabytes changes it, and it reads eight bytes per step in four
// independent lanes: half a millisecond at a start over 10,000 items (a 4 MB index).
// `read`, when given, hears how many bytes were read so far, every few megabytes.
uint64_t Checksum(std::string_view bytes, const std::function<void(size_t)>& read = nullptr);

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void I64(int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Str(const std::string& s) {
    I64(static_cast<int64_t>(s.size()));
    out += s;
  }
  void Time(const IcsTime& t) {
    U8(static_cast<uint8_t>(t.kind));
    const icaltimetype& v = t.value;
    for (int f : {v.year, v.month, v.day, v.hour, v.minute, v.second, v.is_date}) {
      I64(f);
    }
    if (t.kind == IcsTime::Kind::zoned) {
      // Zones are written once, in the table before the records, and named by position.
      auto [it, fresh] = zoneIndex.try_emplace(t.zone.get(), static_cast<int64_t>(zones.size()));
      if (fresh) {
        zones.push_back(t.zone);
      }
      I64(it->second);
    }
  }
  void Fields(const IcsFields& f) {
    Str(f.summary);
    Time(f.start);
    I64(f.localStart);
    I64(f.localEnd);
    U8(f.allDay);
    U8(f.complete);
    U8(f.hasDue);
    I64(f.lengthSeconds);
    I64(f.lastDayOffset);
    I64(f.rank.sequence);
    I64(f.rank.lastModified);
    I64(f.rank.stamp);
    Str(EncodeReminders(f.reminders));
  }
  void Item(const IcsItem& item) {
    U8(static_cast<uint8_t>(item.kind));
    Str(item.idKey);
    U8(item.hasMaster);
    Fields(item.master);
    U8(item.isRecurring);
    I64(item.recurrenceType);
    I64(static_cast<int64_t>(item.rrules.size()));
    for (const std::string& r : item.rrules) {
      Str(r);
    }
    I64(static_cast<int64_t>(item.rdates.size()));
    for (const IcsTime& t : item.rdates) {
      Time(t);
    }
    I64(static_cast<int64_t>(item.exdates.size()));
    for (WallTime w : item.exdates) {
      I64(w);
    }
    I64(static_cast<int64_t>(item.exdateDays.size()));
    for (int64_t d : item.exdateDays) {
      I64(d);
    }
    I64(static_cast<int64_t>(item.overrides.size()));
    for (const IcsOverride& o : item.overrides) {
      I64(o.key);
      Fields(o.fields);
    }
    I64(item.firstLocal);
    I64(item.lastLocal);
  }
  std::string out;
  std::vector<IcsZoneRef> zones;
  std::map<const IcsZone*, int64_t> zoneIndex;
};

// Every read checks its bounds; the first failure makes the whole index unusable.
class Reader {
 public:
  explicit Reader(std::string_view text, const std::vector<IcsZoneRef>* zones = nullptr) : text(text), zones(zones) {}
  bool ok = true;

  uint8_t U8() {
    if (!Need(1)) {
      return 0;
    }
    return static_cast<uint8_t>(text[pos++]);
  }
  int64_t I64() {
    int64_t v = 0;
    if (Need(sizeof v)) {
      std::memcpy(&v, text.data() + pos, sizeof v);
      pos += sizeof v;
    }
    return v;
  }
  size_t Count(size_t limit) {
    const int64_t n = I64();
    if (n < 0 || static_cast<uint64_t>(n) > limit) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  std::string Str() {
    const size_t n = Count(text.size());
    if (!Need(n)) {
      return "";
    }
    std::string s(text.substr(pos, n));
    pos += n;
    return s;
  }
  IcsTime Time() {
    IcsTime t;
    const uint8_t kind = U8();
    if (kind > static_cast<uint8_t>(IcsTime::Kind::zoned)) {
      ok = false;
      return t;
    }
    t.kind = static_cast<IcsTime::Kind>(kind);
    icaltimetype v = icaltime_null_time();
    v.year = static_cast<int>(I64());
    v.month = static_cast<int>(I64());
    v.day = static_cast<int>(I64());
    v.hour = static_cast<int>(I64());
    v.minute = static_cast<int>(I64());
    v.second = static_cast<int>(I64());
    v.is_date = static_cast<int>(I64());
    if (t.kind == IcsTime::Kind::zoned) {
      const int64_t zone = I64();
      t.zone = ok && zones && zone >= 0 && static_cast<uint64_t>(zone) < zones->size()
                   ? (*zones)[static_cast<size_t>(zone)]
                   : nullptr;
      if (!t.zone) {
        ok = false;
        return t;
      }
      v.zone = t.zone->zone;
    } else if (t.kind == IcsTime::Kind::utc) {
      v.zone = icaltimezone_get_utc_timezone();
    }
    t.value = v;
    return t;
  }
  IcsFields Fields() {
    IcsFields f;
    f.summary = Str();
    f.start = Time();
    f.localStart = I64();
    f.localEnd = I64();
    f.allDay = U8() != 0;
    f.complete = U8() != 0;
    f.hasDue = U8() != 0;
    f.lengthSeconds = I64();
    f.lastDayOffset = static_cast<int>(I64());
    f.rank.sequence = I64();
    f.rank.lastModified = I64();
    f.rank.stamp = I64();
    if (!DecodeReminders(Str(), f.reminders)) {
      ok = false;
    }
    return f;
  }
  IcsItem Item() {
    IcsItem item;
    item.kind = U8() ? ItemKind::todo : ItemKind::event;
    item.idKey = Str();
    item.hasMaster = U8() != 0;
    item.master = Fields();
    item.isRecurring = U8() != 0;
    item.recurrenceType = static_cast<int>(I64());
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.rrules.push_back(Str());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.rdates.push_back(Time());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.exdates.push_back(I64());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.exdateDays.push_back(I64());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      IcsOverride o;
      o.key = I64();
      o.fields = Fields();
      item.overrides.push_back(std::move(o));
    }
    item.firstLocal = I64();
    item.lastLocal = I64();
    return item;
  }
  size_t Left() const { return text.size() - pos; }

 private:
  bool Need(size_t n) {
    if (!ok || text.size() - pos < n) {
      ok = false;
      return false;
    }
    return true;
  }
  std::string_view text;
  const std::vector<IcsZoneRef>* zones;
  size_t pos = 0;
};

// One row of the table.
struct Record {
  uint64_t pathOffset;
  uint64_t pathLength;
  int64_t mtimeNs;
  uint64_t inode;
  uint64_t device;
  int64_t size;
  uint64_t fileOffset;
  uint64_t fileLength;
  uint32_t flags;  // IndexedFileFlags
  uint32_t unused;
  uint64_t copyHash;
};
static_assert(sizeof(Record) == 80);

// Where the occurrences of one others' span lie in the occurrence table.
struct OccurrenceRun {
  uint64_t first;
  uint32_t count;
  uint32_t held;  // 0: the index holds none for this item, its rules are walked
};
static_assert(sizeof(OccurrenceRun) == 16);

inline OccurrenceRun RunAt(std::string_view bytes, size_t table, size_t position) {
  OccurrenceRun r;
  std::memcpy(&r, bytes.data() + table + position * sizeof r, sizeof r);
  return r;
}

// The record at a position of the table that starts at offset table; copied out, as a mapping
// keeps no alignment.
inline Record RecordAt(std::string_view bytes, size_t table, size_t position) {
  Record r;
  std::memcpy(&r, bytes.data() + table + position * sizeof r, sizeof r);
  return r;
}

void WriteFile(Writer& out, const IcsFile& file);

}  // namespace store_index
