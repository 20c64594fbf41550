// A copy spoiled after the copy command has written it: its last byte changed, which leaves its
// size as it is.
//
//   spoil_copy FILE          the byte changed in FILE, by a plain write: every read sees it.
//   spoil_copy FILE IMAGE    the byte changed on the medium only. FILE's file system lies on a
//                            loop device that IMAGE backs; FILE is flushed, its byte found in
//                            IMAGE through FS_IOC_FIEMAP and changed there. FILE's pages in the
//                            cache stay as they were, so a read through the cache still sees the
//                            right bytes, and only a read that goes to the device sees the change.
//
// The last byte, so that a read-back that stops after its first block misses it. Ends with 0 once
// the byte is changed, else with 1 and why on standard error.

#include <errno.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int Fail(const char* what, const char* path) {
  fprintf(stderr, "spoil_copy: %s: %s: %s\n", path, what, strerror(errno));
  return 1;
}

// Changes the byte at `offset` of the open `fd`, whatever it held.
bool FlipByte(int fd, off_t offset) {
  unsigned char byte = 0;
  if (pread(fd, &byte, 1, offset) != 1) return false;
  byte = static_cast<unsigned char>(~byte);
  return pwrite(fd, &byte, 1, offset) == 1;
}

// Where the byte at `offset` of `fd` lies on its device, or -1 when the file system can't say it
// plainly (inline data, an extent not yet placed, or one stored otherwise than as it reads).
off_t PhysicalOffset(int fd, off_t offset) {
  constexpr unsigned kExtents = 16;
  std::vector<std::uint8_t> buffer(sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  map->fm_start = static_cast<std::uint64_t>(offset);
  map->fm_length = 1;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return -1;
  constexpr std::uint32_t kNotPlain = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                      FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_ENCRYPTED |
                                      FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_DATA_INLINE |
                                      FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_UNWRITTEN;
  for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    const struct fiemap_extent& extent = map->fm_extents[i];
    auto at = static_cast<std::uint64_t>(offset);
    if (at < extent.fe_logical || at >= extent.fe_logical + extent.fe_length) continue;
    if ((extent.fe_flags & kNotPlain) != 0) return -1;
    return static_cast<off_t>(extent.fe_physical + (at - extent.fe_logical));
  }
  errno = ENODATA;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: spoil_copy FILE [IMAGE]\n");
    return 64;
  }
  const char* file = argv[1];
  int copy = open(file, argc == 2 ? O_RDWR : O_RDONLY);
  struct stat status {};
  if (copy < 0 || fstat(copy, &status) != 0) return Fail("can't open", file);
  if (status.st_size == 0) {
    errno = EINVAL;
    return Fail("is empty", file);
  }
  off_t last = status.st_size - 1;
  if (argc == 2) return FlipByte(copy, last) ? 0 : Fail("can't change its last byte", file);

  // On the medium: the copy's pages written and clean first, so that nothing writes them again
  // over the change.
  if (fsync(copy) != 0) return Fail("can't flush", file);
  off_t physical = PhysicalOffset(copy, last);
  if (physical < 0) return Fail("can't find its last byte on the device", file);
  int image = open(argv[2], O_RDWR);
  if (image < 0) return Fail("can't open", argv[2]);
  if (!FlipByte(image, physical)) return Fail("can't change the byte", argv[2]);
  return 0;
}
