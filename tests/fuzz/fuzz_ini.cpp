// The INI reader and its edits over arbitrary file content. The first line of the input also
// names the section and key that are looked up, set and deleted.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/IniFile.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("input.ini", data, size);

  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string first = input.substr(0, input.find('\n'));
  const size_t split = first.find('=');
  const std::string section = first.substr(0, split).c_str();
  const std::string key = split == std::string::npos ? "key" : first.substr(split + 1).c_str();

  CIniFile ini;
  if (ini.Read(path.c_str()) != 1) {
    return 0;
  }
  for (const char* s : {section.c_str(), "config", "styles.calendar"}) {
    for (const char* k : {key.c_str(), "skin", ""}) {
      const char* value = ini.GetString(s, k, "default");
      if (std::string(value).size() > CIniFile::kMaxValue) {
        std::abort();
      }
      ini.GetInt(s, k, 1);
      ini.GetDouble(s, k, 0.5);
    }
  }
  ini.SetString(section.c_str(), key.c_str(), "v");
  ini.SetDouble("config", key.c_str(), 0.9);
  ini.DeleteKey(section.c_str(), "skin");
  ini.Write("/dev/null");
  return 0;
}
