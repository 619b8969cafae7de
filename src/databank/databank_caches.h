// The five result caches of the databank engine.
#pragma once

#include <cstdint>
#include <string>

#include "databank/databank_line.h"
#include "databank/parsed_file.h"
#include "databank/ring_cache.h"
#include "sharing/file_stamp.h"

namespace yav {

// A value read or written: resolved path, stamp, key and value.
struct ValueSlot {
  std::string path;
  FileStamp stamp;
  std::string key;
  std::string value;
};

struct FreeSerialSlot {
  std::string databank;  // the name as the caller gave it, trimmed
  FileStamp stamp;
  std::string prefix;
  std::int64_t next = 0;
};

struct LineSlot {
  std::string databank;
  FileStamp stamp;
  std::int64_t number = 0;
  DatabankEntry entry;
};

struct LineCountSlot {
  std::string databank;
  FileStamp stamp;
  std::int64_t count = 0;
};

struct DatabankCaches {
  RingCache<ValueSlot> read;
  RingCache<ValueSlot> write;
  RingCache<FreeSerialSlot> freeSerial;
  RingCache<LineSlot> line;
  RingCache<LineCountSlot> lineCount;
  // Whole files as last read, for lookups and walks of unchanged files.
  RingCache<ParsedSlot> parsed;

  // Clears every slot that belongs to the databank or key called name
  // (compared trimmed and upper-cased); ring positions stay.
  void Forget(const std::string& upperName);
  void ClearAll();
};

// Stores a result only under a stamp old enough to tell every later change
// apart.
template <typename Slot>
void StoreTrusted(RingCache<Slot>& cache, Slot slot) {
  if (!slot.stamp.young) cache.Store(std::move(slot));
}

}  // namespace yav
