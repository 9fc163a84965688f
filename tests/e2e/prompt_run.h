#pragma once
// Runs of the program that a test acts in while they wait at a prompt, runs
// under limits, and a small disk for the scenario folder (POSIX hosts).

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Wait until standard output shows `waitFor` (beyond what earlier steps
// waited for), call `act` when there is one, then type `input`.
struct PromptStep {
  std::string waitFor;
  std::function<void()> act;
  std::string input;
};

struct ChildLimits {
  long fileSizeBytes = -1;      // no file may grow beyond this: writes past it fail as on a full disk
  // As a shell's `ulimit -f` leaves it: a write past the limit raises
  // SIGXFSZ, whose default ends the process, unless the program says otherwise.
  bool sizeLimitSignals = false;
  long addressSpaceBytes = -1;  // the most memory the program may map
  // Root keeps its other powers but no longer reads or writes past
  // permission bits, so that a file can be made unreadable for it.
  bool permissionBitsHold = false;
  // Run as this user (root only): its user and group IDs and its further groups.
  long userId = -1;
  long groupId = -1;
  std::vector<long> groups;
};

// Whether permissionBitsHold can be had: always for a user, for root where
// it may give up powers.
bool permissionBitsCanHold();

// Standard input is a pipe: the steps are taken in order, then it is closed.
// Standard output and standard error are read as the program writes them.
RunResult runWithPrompts(const Scenario& scenario, const std::vector<std::string>& arguments,
                         const std::vector<PromptStep>& steps, const ChildLimits& limits = {},
                         const EnvChanges& env = {});

// A fresh tmpfs of `bytes` and at most `entries` files and folders over the
// scenario's (still empty) folder, seen only by this test process and the
// programs it starts. Unmounted again when the object goes, which must be
// before the Scenario goes.
class SmallDisk {
 public:
  SmallDisk(const Scenario& scenario, long bytes, long entries);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // False where no such disk can be had (not root, no mount namespaces).
  bool mounted() const { return mounted_; }
  // Fills every byte that is left, or every entry, with files named
  // "fill-..." in the folder.
  void fillSpace() const;
  void fillEntries() const;
  // Gives the space back: the files fillSpace made go.
  void freeSpace() const;
  // From now on nothing on the disk can be written, as on a write-protected stick.
  void makeReadOnly() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Whether the program under test was built with AddressSanitizer (this test
// program was too, or BERMIFIER_PROGRAM_SANITIZED says so): it then needs a
// huge address space.
bool underAddressSanitizer();

}  // namespace e2e
