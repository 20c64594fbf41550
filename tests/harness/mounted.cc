/*
 * Mounts a tmpfs or a loop image on a temporary folder's "dst" and undoes it at the end of scope.
 * The factories record in mounted_ and loop_ what succeeded, and the destructor undoes just that.
 * A failed mount shows only through Ok().
 */
#include "tests/harness/mounted.h"

namespace veltram::test {

namespace fs = std::filesystem;

bool CanMount() {
  // The trial runs once per process, and a failed umount also gives false.
  static const bool can = [] {
    if (!Root()) return false;
    TempFolder probe;
    probe.MakeDirectory("m");
    std::string folder = (probe.Path() / "m").string();
    return Shell("mount -t tmpfs -o size=4k tmpfs '" + folder + "' && umount '" + folder + "'");
  }();
  return can;
}

Mounted::Mounted() : place_(std::make_unique<TempFolder>()) { place_->MakeDirectory("dst"); }

Mounted Mounted::Tmpfs(const std::string& options) {
  Mounted mounted;
  mounted.mounted_ =
      Shell("mount -t tmpfs -o " + options + " tmpfs '" + mounted.Folder().string() + "'");
  return mounted;
}

Mounted Mounted::Image(const std::string& make_and_mount) {
  Mounted mounted;
  std::string image = (mounted.place_->Path() / "image").string();
  // The loop device's name is saved before make_and_mount runs, so the device is still detached
  // when that command fails.
  mounted.mounted_ = Shell("truncate -s 16M '" + image + "' && loop=$(losetup -f --show '" + image +
                           "') && echo \"$loop\" > '" + image + ".loop' && image='" + image +
                           "' folder='" + mounted.Folder().string() + "' && " + make_and_mount);
  mounted.loop_ = ReadFile(image + ".loop");
  if (!mounted.loop_.empty() && mounted.loop_.back() == '\n') mounted.loop_.pop_back();
  return mounted;
}

Mounted::Mounted(Mounted&& other) noexcept
    : place_(std::move(other.place_)), mounted_(other.mounted_), loop_(other.loop_) {
  // With place_ moved away, Folder() would dereference null if the old object's destructor still
  // unmounted.
  other.mounted_ = false;
  other.loop_.clear();
}

Mounted::~Mounted() {
  // Unmounting comes before detaching the device that backs the mount, and before place_ is
  // destroyed.
  if (mounted_) Shell("umount '" + Folder().string() + "'");
  if (!loop_.empty() && loop_ != "<missing>") Shell("losetup -d '" + loop_ + "'");
}

Tree Mounted::Entries() const {
  Tree entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
    entries[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return entries;
}

}  // namespace veltram::test
