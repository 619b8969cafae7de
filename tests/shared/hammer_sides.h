// The two sides of a shared-drive hammer: one node prefix per "computer",
// each with its own drive C: and the shared directory as drive S:. On local
// disk both sides map the same directory.
#pragma once

#include <map>
#include <set>
#include <string>

namespace yav::hammer {

struct Sides {
  std::string work;    // temporary directory holding both prefixes
  std::string shared;  // host directory of S: for side A (setup goes there)
  std::string prefixA;
  std::string prefixB;
};

// Makes prefixes a/ and b/ under work, mapping S: to sharedA and sharedB.
Sides MakeSides(const std::string& work, const std::string& sharedA, const std::string& sharedB);

// The appends that plain_sender reported refused on standard error: the
// entries' numbers, and how often each error came.
struct Refusals {
  std::set<int> entries;
  std::map<std::string, int> byError;
  // " (error: n)" for each error.
  std::string Described() const;
};
Refusals ReadRefusals(const std::string& errorFile);

// The figures of one hammer, printed as "name: figure=n ..." lines.
void PrintFigure(const std::string& label, const std::string& hammer, const std::string& figures);

}  // namespace yav::hammer
