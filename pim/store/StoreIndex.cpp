#include "pim/store/StoreIndex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

constexpr char kMagic[] = "PELMORA-STORE-INDEX 2\n";
constexpr int64_t kMaxIndexBytes = 512 * 1024 * 1024;
constexpr int64_t kRacyNs = 2'000'000'000;

std::string CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/pelmora";
  }
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.cache/pelmora" : "";
}

std::string IndexName(const std::string& root) {
  char name[64];
  std::snprintf(name, sizeof name, "store-%016zx.index", std::hash<std::string>{}(root));
  return name;
}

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
      U8(t.zone->owned ? 1 : 0);
      Str(t.zone->source);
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
};

// Every read checks its bounds; the first failure makes the whole index unusable.
class Reader {
 public:
  explicit Reader(const std::string& text) : text(text) {}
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
    std::string s = text.substr(pos, n);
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
      const bool owned = U8() != 0;
      const std::string source = Str();
      t.zone = ok ? (owned ? ZoneFromText(source) : SystemZone(source)) : nullptr;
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
  const std::string& text;
  size_t pos = 0;
};

}  // namespace

std::string IndexZoneKey() {
  const char* tz = std::getenv("TZ");
  return std::string(tz ? tz : "-") + "|" + LocalZoneName();
}

StoreIndexMap LoadStoreIndex(const std::string& root) {
  const std::string folder = CacheFolder();
  std::string text;
  FileVersion version;
  if (folder.empty() ||
      ReadWholeFile(folder + "/" + IndexName(root), kMaxIndexBytes, text, version) != ReadStatus::ok) {
    return {};
  }
  return ParseStoreIndex(text, root, IndexZoneKey());
}

StoreIndexMap ParseStoreIndex(const std::string& text, const std::string& root, const std::string& zoneKey) {
  StoreIndexMap map;
  if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    return map;
  }
  const std::string body = text.substr(sizeof kMagic - 1);
  Reader in(body);
  const std::string indexRoot = in.Str();
  const std::string zone = in.Str();
  const int64_t writtenNs = in.I64();
  if (!in.ok || indexRoot != root || zone != zoneKey) {
    return map;
  }
  const size_t files = in.Count(in.Left());
  for (size_t i = 0; in.ok && i < files; ++i) {
    IndexedFile entry;
    entry.path = in.Str();
    entry.version.mtimeNs = in.I64();
    entry.version.inode = static_cast<uint64_t>(in.I64());
    entry.version.device = static_cast<uint64_t>(in.I64());
    entry.version.size = in.I64();
    auto file = std::make_shared<IcsFile>();
    file->writable = in.U8() != 0;
    for (size_t n = in.Count(in.Left()); in.ok && n > 0; --n) {
      file->items.push_back(in.Item());
    }
    entry.file = std::move(file);
    // A file changed within the file clock's tick before the index was written may have
    // changed again unseen.
    if (in.ok && entry.version.mtimeNs < writtenNs - kRacyNs && IsInside(root, entry.path)) {
      std::string key = entry.path;
      map.emplace(std::move(key), std::move(entry));
    }
  }
  if (!in.ok) {
    map.clear();
  }
  return map;
}

void SaveStoreIndex(const std::string& root, const std::vector<IndexedFile>& files) {
  const std::string folder = CacheFolder();
  if (folder.empty()) {
    return;
  }
  // Made like `mkdir -p`, owner only.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      mkdir(folder.substr(0, pos).c_str(), 0700);
    }
  }
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  Writer out;
  out.Str(root);
  out.Str(IndexZoneKey());
  out.I64(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  out.I64(static_cast<int64_t>(files.size()));
  for (const IndexedFile& f : files) {
    out.Str(f.path);
    out.I64(f.version.mtimeNs);
    out.I64(static_cast<int64_t>(f.version.inode));
    out.I64(static_cast<int64_t>(f.version.device));
    out.I64(f.version.size);
    out.U8(f.file->writable);
    out.I64(static_cast<int64_t>(f.file->items.size()));
    for (const IcsItem& item : f.file->items) {
      out.Item(item);
    }
  }
  WriteFileAtomically(folder, IndexName(root), kMagic + out.out, 0600, false, nullptr);
}
