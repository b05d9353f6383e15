/*
 * Checks how CIniFile finds, converts, changes and writes back the lines of an ini file. Load puts
 * literal text on disk and reads it into ini, Get looks a key up with a recognisable default, and
 * the results of Write are compared byte for byte with the expected file. The lines held by ini
 * carry over from step to step within a test, so later expectations depend on the earlier Read,
 * Set, Delete and Close calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/IniFile.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kMissing = "<default>";

class IniFileTest : public ::testing::Test {
 protected:
  // ASSERT_EQ returns only from this helper, so after a failed read the calling test still goes
  // on.
  void Load(const std::string& content) { ASSERT_EQ(ini.Read(dir.WriteFile("test.ini", content).c_str()), 1); }
  // The std::string makes comparisons go by content. It cannot be built from a null pointer, hence
  // the default that is never null.
  std::string Get(const char* section, const char* key) { return ini.GetString(section, key, kMissing); }

  TempDir dir;
  CIniFile ini;
};

TEST_F(IniFileTest, LookupRules) {
  Load(
      "orphan=before any section\r\n"
      "[Config]\r\n"
      "AnimationSpeed=3\r\n"
      "animationSpeed=4\r\n"
      "spaced = 8\r\n"
      "skin=a.ini ; my skin\r\n"
      "empty=\r\n"
      "; commented=1\r\n"
      "note ; x=1\r\n"
      "[a]=b\r\n"
      "[other]\r\n"
      "only=other\r\n"
      "[CONFIG]\r\n"
      "late=second header\r\n"
      "[config] ; settings\r\n"
      "hidden=1\n"
      "lf=unix line end\n"
      "last=no line end");
  // An expected kMissing means that the lookup fell back to the default. That differs from
  // "empty", where the key is found and its value is an empty string.
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"config", "animationSpeed", "3"},                                  // any case; the first key wins
      {"CONFIG", "ANIMATIONSPEED", "3"}, {"config", "spaced", kMissing},  // no trimming of names...
      {"config", "spaced ", " 8"},                                        // ...or values
      {"config", "skin", "a.ini "},                                       // comment cut at ';'
      {"config", "empty", ""},           {"config", "commented", kMissing},
      {"config", "note ", kMissing},     {"config", "only", kMissing},  // another section's key
      {"other", "only", "other"},        {"a]=b", "x", kMissing},
      {"config", "late", kMissing},  // a later header with the same name is never reached
      {"config", "orphan", kMissing},    {"config", "hidden", kMissing},  // "[config] ; settings" is not the section
      {"", "orphan", kMissing},          {"other", "lf", kMissing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
  }
}

TEST_F(IniFileTest, DefaultsAndConversions) {
  Load("[s]\nnum=42abc\nneg=-7\nbig=99999999999\nflag=2\noff=0\nreal= 2.5E-001\nword=abc\n");
  // EXPECT_EQ on two char pointers compares addresses, not text, so this fails if a copy of the
  // default is returned.
  EXPECT_EQ(ini.GetString("s", "missing", kMissing), kMissing);  // the pointer itself
  EXPECT_EQ(ini.GetString(nullptr, "num", kMissing), kMissing);
  EXPECT_EQ(ini.GetString("s", nullptr, kMissing), kMissing);
  EXPECT_EQ(ini.GetString("s", "num", nullptr), nullptr);
  // Conversion reads the leading number and stops at the first other character: "42abc" gives 42.
  EXPECT_EQ(ini.GetInt("s", "num", 1), 42);
  EXPECT_EQ(ini.GetInt("s", "neg", 1), -7);
  // 99999999999 does not fit an int and is held at the largest one instead of wrapping round.
  EXPECT_EQ(ini.GetInt("s", "big", 1), 2147483647);
  // A key that is present but holds no number gives 0, not the default 1. GetDouble differs: for
  // the same word it returns its default, 0.9.
  EXPECT_EQ(ini.GetInt("s", "word", 1), 0);
  EXPECT_EQ(ini.GetInt("s", "missing", -5), -5);
  // Any number but 0 would do for true; here it is 2.
  EXPECT_TRUE(ini.GetBool("s", "flag", false));
  EXPECT_FALSE(ini.GetBool("s", "off", true));
  EXPECT_TRUE(ini.GetBool("s", "missing", true));
  EXPECT_DOUBLE_EQ(ini.GetDouble("s", "real", 0.0), 0.25);
  EXPECT_DOUBLE_EQ(ini.GetDouble("s", "missing", 0.9), 0.9);
  EXPECT_DOUBLE_EQ(ini.GetDouble("s", "word", 0.9), 0.9);
}

TEST_F(IniFileTest, UnreadableFileLeavesNothing) {
  Load("[s]\nk=v\n");
  EXPECT_EQ(ini.Read(dir.Path("missing.ini").c_str()), 0);
  // The failed Read has dropped the lines loaded before it, so a caller cannot go on using the old
  // settings by mistake.
  EXPECT_EQ(Get("s", "k"), kMissing);
  EXPECT_EQ(ini.Read(nullptr), 0);
}

TEST_F(IniFileTest, LongValuesAreReadWholeOrRefused) {
  // The same lines with LF and with CR LF ends read alike: the CR of CR LF is never part of a
  // value, nor does it make a line of its own.
  const std::string command = "/usr/bin/vdirsyncer --config " + std::string(300, 'c') + " sync";
  const std::string longest(CIniFile::kMaxValue, 'v');
  const std::string tooLong(CIniFile::kMaxValue + 1, 'w');
  for (const std::string end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end.size() == 1 ? "LF" : "CR LF");
    // The line of 254 x's has no '=' and so gives no key; after=1 behind it must still be found as
    // a line of its own. The value of longest is exactly at the bound, that of store one character
    // past it.
    const std::string content = "[s]" + end + "syncCommand=" + command + end + std::string(254, 'x') + end +
                                "after=1" + end + "longest=" + longest + end + "store=" + tooLong + end +
                                std::string(200, 'n') + "=long name" + end;
    Load(content);
    EXPECT_EQ(Get("s", "syncCommand"), command);
    EXPECT_EQ(Get("s", "longest"), longest);
    EXPECT_EQ(Get("s", "after"), "1");
    EXPECT_EQ(Get("s", std::string(200, 'n').c_str()), "long name");
    // Past the bound the key is refused, not cut, and said once however often it is asked for.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Get("s", "store"), kMissing);
    EXPECT_EQ(Get("s", "store"), kMissing);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("'store'"), std::string::npos) << said;
    // One line end in the output means one message for two lookups. The second pass of the loop
    // expects a message again, so a new Read also makes the key reportable anew.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Written back, every line stays whole.
    ASSERT_EQ(ini.Write(dir.Path("out.ini").c_str()), 1);
    // Write ends lines with CR LF whatever was read, so LF content is converted before the
    // comparison.
    std::string crlf = content;
    if (end.size() == 1) {
      // The insertion moves the LF one place on, so the step is 2; a smaller one would find the
      // same LF again. In "a\nb" it is found at 1, the text becomes "a\r\nb" and the search goes
      // on at 3.
      for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
        crlf.insert(at, "\r");
      }
    }
    EXPECT_EQ(dir.ReadFile("out.ini"), crlf);
  }
  EXPECT_EQ(ini.SetString("s", "k", longest.c_str()), 1);
  // A value past the bound is refused outright, and the one set just before stays.
  EXPECT_EQ(ini.SetString("s", "k", tooLong.c_str()), 0);
  EXPECT_EQ(Get("s", "k"), longest);
}

TEST_F(IniFileTest, ChangesAndWriteKeepTheLayout) {
  Load("; top\r\n[Config]\r\nSkin=old.ini ; my skin\r\n\r\nkeep=1\r\n[last]\r\n");
  // The old value runs up to the ';' and includes the blank before it, so the written line reads
  // "new.ini; my skin" without that blank.
  EXPECT_EQ(ini.SetString("config", "skin", "new.ini"), 1);  // spelling and comment kept
  EXPECT_EQ(ini.SetInt("CONFIG", "added", -3), 1);           // right after the header
  EXPECT_EQ(ini.SetBool("last", "flag", true), 1);           // after the last line
  EXPECT_EQ(ini.SetDouble("fresh", "opacity", 0.9), 1);      // a new section at the end
  EXPECT_EQ(ini.DeleteKey("config", "keep"), 1);
  EXPECT_EQ(ini.DeleteKey("config", "keep"), 0);
  EXPECT_EQ(ini.DeleteKey("nowhere", "keep"), 0);
  EXPECT_EQ(ini.SetString("s", "k", nullptr), 0);
  // A section name of 126 characters is refused. Neither this call nor the null value above may
  // leave a section or key in the file compared below.
  EXPECT_EQ(ini.SetString(std::string(126, 's').c_str(), "k", "v"), 0);
  ASSERT_EQ(ini.Write(dir.Path("out.ini").c_str()), 1);
  EXPECT_EQ(dir.ReadFile("out.ini"),
            "; top\r\n[Config]\r\nadded=-3\r\nSkin=new.ini; my skin\r\n\r\n[last]\r\nflag=1\r\n"
            "[fresh]\r\nopacity=9.0000000000E-01\r\n");

  CIniFile again;
  ASSERT_EQ(again.Read(dir.Path("out.ini").c_str()), 1);
  EXPECT_STREQ(again.GetString("config", "skin", kMissing), "new.ini");
  // Ten decimals in the exponent form are enough for 0.9 to come back as the same double.
  EXPECT_DOUBLE_EQ(again.GetDouble("fresh", "opacity", 0.0), 0.9);
  EXPECT_EQ(again.GetInt("config", "added", 0), -3);
}

TEST_F(IniFileTest, DeleteTheOnlyLinesAndFailedWrite) {
  Load("[s]\r\nk=v");
  EXPECT_EQ(ini.DeleteKey("s", "k"), 1);  // was the tail
  // The section is down to its bare header, with no line after it, and must still take a new key.
  EXPECT_EQ(ini.SetString("s", "k2", "v2"), 1);
  EXPECT_EQ(ini.Write(dir.Path("no/such/dir.ini").c_str()), 0);
  EXPECT_EQ(Get("s", "k2"), "v2");  // the lines survive a failed write
  ini.Close();
  EXPECT_EQ(Get("s", "k2"), kMissing);
  // After Close there are no lines, yet Write succeeds and makes an empty file.
  ASSERT_EQ(ini.Write(dir.Path("empty.ini").c_str()), 1);
  EXPECT_EQ(dir.ReadFile("empty.ini"), "");
}

}  // namespace
