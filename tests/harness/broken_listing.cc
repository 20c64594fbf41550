/*
 * Answers the kernel's FUSE requests for one folder of plain files, whose listing fails on its
 * second read. The constructor opens the device, mounts it and starts a thread; Serve then reads
 * requests and replies on that same descriptor until the destructor unmounts the folder and raises
 * the stop flag. Nothing is remembered between requests: node 1 is the folder and node 2 + i is
 * names_[i]. The flag is shared by the whole process, so only one instance may be alive at a time.
 */
#include "tests/harness/broken_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace veltram::test {

namespace {

// Set when the file system is unmounted, so that its thread stops waiting for requests.
std::atomic<bool> stopping{false};

constexpr std::uint64_t kRoot = FUSE_ROOT_ID;

// The attributes of the folder (node 1) or of the plain file that node `node` stands for.
fuse_attr Attributes(std::uint64_t node) {
  fuse_attr attr{};
  attr.ino = node;
  if (node == kRoot) {
    attr.mode = S_IFDIR | 0755;
    attr.nlink = 2;
  } else {
    attr.mode = S_IFREG | 0644;
    attr.nlink = 1;
    attr.size = 1;
  }
  attr.blksize = 4096;
  return attr;
}

// Sends the answer to request `unique`: `error` (0 or a negative errno) and, without an error,
// `body`.
void Reply(int device, std::uint64_t unique, int error, const void* body = nullptr,
           std::size_t size = 0) {
  // An error is answered by the header alone, since the kernel refuses an error reply that carries
  // a body. Header and body are joined first because a reply has to arrive in a single write.
  std::vector<char> message(sizeof(fuse_out_header) + (error == 0 ? size : 0));
  fuse_out_header header{};
  header.len = static_cast<std::uint32_t>(message.size());
  header.error = error;
  header.unique = unique;
  std::memcpy(message.data(), &header, sizeof header);
  if (error == 0 && size > 0) std::memcpy(message.data() + sizeof header, body, size);
  ssize_t written = write(device, message.data(), message.size());
  (void)written;  // A request whose caller has gone takes no answer.
}

// Appends one entry of the listing to `listing`.
void AddEntry(std::vector<char>& listing, std::uint64_t node, std::uint64_t next,
              const std::string& name, std::uint32_t type) {
  std::size_t at = listing.size();
  // Entries are padded to a multiple of 8 bytes: a name of 5 bytes after the 24 bytes of fixed
  // fields makes 29, rounded up to 32. The resize fills the padding with zeros.
  listing.resize(at + FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size()));
  fuse_dirent entry{};
  entry.ino = node;
  // The offset from which the kernel reads on after this entry. It must not be 0, which stands for
  // the start of the listing.
  entry.off = next;
  entry.namelen = static_cast<std::uint32_t>(name.size());
  entry.type = type;
  std::memcpy(listing.data() + at, &entry, FUSE_NAME_OFFSET);
  std::memcpy(listing.data() + at + FUSE_NAME_OFFSET, name.data(), name.size());
}

}  // namespace

BrokenListing::BrokenListing(std::string mount_point, std::vector<std::string> names)
    : mount_point_(std::move(mount_point)), names_(std::move(names)) {
  device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device_ < 0) return;
  // The kernel reads rootmode as octal: 40000 is the file type of a directory.
  std::string options = "fd=" + std::to_string(device_) +
                        ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                        ",group_id=" + std::to_string(getgid());
  if (mount("veltram-test", mount_point_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
      0) {
    // No thread is started then, and the destructor still closes the device.
    return;
  }
  mounted_ = true;
  // Cleared before the thread starts, because the destructor of an earlier instance leaves it set.
  stopping = false;
  server_ = std::thread([this] { Serve(); });
}

BrokenListing::~BrokenListing() {
  // The order matters: the thread still serves while the folder is detached, and it is joined
  // before the device closes, so it never polls a closed descriptor. MNT_DETACH works even while
  // the folder is in use.
  if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  stopping = true;
  if (server_.joinable()) server_.join();
  if (device_ >= 0) close(device_);
}

void BrokenListing::Serve() {
  // The kernel refuses a read into a buffer smaller than FUSE_MIN_READ_BUFFER.
  std::vector<char> request(FUSE_MIN_READ_BUFFER + 65536);
  while (!stopping) {
    pollfd ready{device_, POLLIN, 0};
    // The wait ends after 50 ms at the latest, so that the stop flag is seen even when no request
    // comes.
    if (poll(&ready, 1, 50) <= 0) continue;
    ssize_t count = read(device_, request.data(), request.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    // Also ends the thread on a failed read, such as ENODEV after the unmount. Without the cast,
    // -1 would be compared as a huge unsigned number and pass.
    if (count < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header in;
    std::memcpy(&in, request.data(), sizeof in);
    const char* body = request.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_write = 4096;
        Reply(device_, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = Attributes(in.nodeid);
        Reply(device_, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        std::string name(body);
        std::size_t i = 0;
        while (i < names_.size() && names_[i] != name) ++i;
        // Only the folder has entries, so a lookup below a file finds nothing.
        if (in.nodeid != kRoot || i == names_.size()) {
          Reply(device_, in.unique, -ENOENT);
          break;
        }
        fuse_entry_out out{};
        out.nodeid = kRoot + 1 + i;
        out.attr = Attributes(out.nodeid);
        Reply(device_, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        Reply(device_, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_READDIR: {
        fuse_read_in read_in;
        std::memcpy(&read_in, body, sizeof read_in);
        // The first read of the listing gives every entry; the next one, which would find its
        // end, fails as a disk that has gone does.
        if (read_in.offset > 0) {
          Reply(device_, in.unique, -EIO);
          break;
        }
        std::vector<char> listing;
        // The shift turns a file mode into a directory entry type: S_IFDIR becomes 4 (DT_DIR),
        // S_IFREG 8 (DT_REG).
        AddEntry(listing, kRoot, 1, ".", S_IFDIR >> 12);
        AddEntry(listing, kRoot, 2, "..", S_IFDIR >> 12);
        for (std::size_t i = 0; i < names_.size(); ++i) {
          AddEntry(listing, kRoot + 1 + i, 3 + i, names_[i], S_IFREG >> 12);
        }
        Reply(device_, in.unique, 0, listing.data(), listing.size());
        break;
      }
      case FUSE_RELEASEDIR:
      case FUSE_RELEASE:
      case FUSE_FLUSH:
        Reply(device_, in.unique, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;  // No answer is awaited.
      default:
        Reply(device_, in.unique, -ENOSYS);
        break;
    }
  }
}

}  // namespace veltram::test
