#pragma once

// A folder whose listing breaks midway, as a disk or a network share that fails does: a file
// system in user space, served by a thread of the test, that gives the first part of the folder's
// entries and then fails the next read of the listing with an I/O error. Needs /dev/fuse and
// the right to mount, which is root's.

#include <string>
#include <thread>
#include <vector>

namespace veltram::test {

class BrokenListing {
 public:
  /// Mounts the file system on the empty folder `mount_point`, holding the plain files `names`
  /// (each holding one byte). Started() tells whether it could.
  BrokenListing(std::string mount_point, std::vector<std::string> names);
  /// Unmounts it and ends its thread.
  ~BrokenListing();
  BrokenListing(const BrokenListing&) = delete;
  BrokenListing& operator=(const BrokenListing&) = delete;

  bool Started() const { return mounted_; }

 private:
  void Serve();

  std::string mount_point_;
  std::vector<std::string> names_;
  int device_ = -1;
  bool mounted_ = false;
  std::thread server_;
};

}  // namespace veltram::test
