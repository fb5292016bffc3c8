// A set of prospects, each named by its autoresponder's GUID and its address. Addresses
// compare without regard to case, as the prospect tables look them up; GUIDs compare
// exactly, as the autoresponders' table finds them.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "Platform/AsciiCase.h"

class CProspectSet {
 public:
  void Add(const std::string& listGuid, const std::string& email) {
    m_keys.emplace(listGuid, Platform::FoldAscii(email));
  }
  bool Contains(const std::string& listGuid, const std::string& email) const {
    return m_keys.count({listGuid, Platform::FoldAscii(email)}) != 0;
  }
  bool IsEmpty() const { return m_keys.empty(); }

 private:
  std::set<std::pair<std::string, std::string>> m_keys;
};
