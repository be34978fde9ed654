// Reading a plain bulletin's entries back, for the tests that look at lists
// made by several runs at once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vortella::e2e {

// The entry lines of a plain bulletin: between the blank line and the footer.
inline std::vector<std::string> EntriesOf(const std::string& plain) {
  std::vector<std::string> entries;
  std::size_t at = plain.find(" \r\n");
  if (at == std::string::npos) return entries;
  for (at += 3; at < plain.size() && plain[at] != '\r';) {
    const std::size_t end = plain.find("\r\n", at);
    if (end == std::string::npos) break;
    entries.push_back(plain.substr(at, end - at));
    at = end + 2;
  }
  return entries;
}

// The caller of a node. The names are of one length, so that none occurs in
// another's entry (which would screen it out as a repeated call).
inline std::string NodeCaller(int node) {
  char name[16];
  std::snprintf(name, sizeof name, "CALLER %02d", node);
  return name;
}

}  // namespace vortella::e2e
