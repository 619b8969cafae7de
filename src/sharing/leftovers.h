// Leftovers: files under this program's temp names (temp_name.h) that a run
// killed at the wrong moment left in a folder it shares, for a later run to
// take up: the files a databank's rewrites keep beside it, the inboxes an
// inbox journal moved into the temporary directory. Each taker lists the
// folder once (ListLeftovers), keeps only the names that are its own (its
// kind of name, its stem or tag), tells those a live run still works on
// from those left behind (the tests below), and only then does what is its
// own with them: the databank watches kept files and sets dead rewrites
// aside, the inbox journal takes moved inboxes into its log. Each holds its
// turn meanwhile (turn.h: the databank turn, the journal log's file turn),
// so that no live run of ours takes up the same file at the same time.
//
// Protects against: a file of another program, node or inbox taken for
// one's own, and a file that a live run still works on taken from it.
// Costs: one listing of the folder. IsSecondName and UnchangedFor use a
// stat the caller has; HeldElsewhere is one open and up to three fcntl
// calls where leases tell, none where they are known not to.
// Waits: never.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/temp_name.h"

namespace yav {

struct LeftoverFile {
  std::string name;  // the file's name in the folder
  TempName temp;     // that name, parsed
};

struct LeftoverListing {
  std::vector<DirectoryEntry> entries;  // the folder, as listed
  std::vector<LeftoverFile> own;        // its plain files whose temp names are the taker's
};

// The folder listed as given (with or without a trailing "\"), and the
// files in it whose names own accepts, in the listing's order; none when
// it cannot be listed.
std::optional<LeftoverListing> ListLeftovers(FileSystem& files, const std::string& folder,
                                             const std::function<bool(const TempName&)>& own);

// Whether a leftover is still a second name of the file it was made for
// (current, at the file's own name): a rewrite that did not finish, or one
// finishing now.
bool IsSecondName(const FileStat& leftover, const std::optional<FileStat>& current);

// Whether nothing about a leftover (content or names) has changed for
// seconds, by the clock that stamps its files.
bool UnchangedFor(const FileStat& leftover, double seconds);

// Whether a live process holds the leftover at path open: a removal of an
// inbox's top entry going on now. Where that cannot be told, it is taken
// as not held.
bool HeldElsewhere(FileSystem& files, const std::string& path);

}  // namespace yav
