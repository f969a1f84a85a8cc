/*
 * A slow USB stick for benchmarks: a FUSE file system with one file, stick.img,
 * kept in a sparse file of the same name in the backing folder. Every read and
 * write occupies one shared "medium" for bytes / rate seconds, as a stick's
 * controller does: it cannot read at one rate and write at another at the same
 * time. Idle time is banked for 20 ms at most, so a burst after a pause is no faster.
 *
 * A loop device attached over mnt/stick.img then behaves like the stick: the
 * kernel's writeback into it runs at the write rate, so a program that leaves
 * its data in the page cache sees the same long final flush as on real hardware.
 *
 *   slow_stick_fs --backing=DIR [--write-rate=MIB_S] [--read-rate=MIB_S] [--lose-after=BYTES]
 *                 MOUNTPOINT [FUSE options]
 *
 * With --lose-after the stick gives out once that many bytes were written to it:
 * it takes every later write, as fast as any other, and keeps none of it (reads
 * give what was on the medium before, zeros on a fresh stick), as a failing or
 * counterfeit stick does. Counting written bytes rather than placing the loss at
 * an offset hits the last stage of a write wherever its file system put the data.
 *
 * Writeback caching stays off: each write reaches this daemon before the loop
 * device's request completes, so the rate limit is what the loop device sees.
 * The read-only file "stats" gives the totals so far, for checking the rate.
 */
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <inttypes.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define STICK_NAME "stick.img"
#define STICK_PATH "/" STICK_NAME
#define STATS_PATH "/stats"

struct options {
  char *backing;
  double write_rate; /* MiB/s */
  double read_rate;  /* MiB/s */
  long long lose_after; /* bytes written; below 0 nothing is lost */
};

static struct options opts = {NULL, 10.0, 30.0, -1};
static int backing_fd = -1;

static pthread_mutex_t medium_lock = PTHREAD_MUTEX_INITIALIZER;
static int64_t medium_free_ns; /* when the medium finishes the work already queued */
static uint64_t bytes_written, bytes_read, write_requests, read_requests;
static int64_t busy_ns;

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* The medium may have been idle for this long without the time being lost: the
 * kernel's round trip between two requests of a sequential stream (a few ms on a
 * busy machine) would otherwise slow the stream well below the rate. */
#define SLACK_NS 20000000

/* Queues `bytes` on the medium and returns when that work would be done. */
static int64_t occupy(size_t bytes, double mib_per_s, int writing) {
  const int64_t cost = (int64_t)((double)bytes * 1e9 / (mib_per_s * 1048576.0));
  pthread_mutex_lock(&medium_lock);
  const int64_t now = now_ns();
  const int64_t start = medium_free_ns > now - SLACK_NS ? medium_free_ns : now - SLACK_NS;
  medium_free_ns = start + cost;
  busy_ns += cost;
  if (writing) {
    bytes_written += bytes;
    ++write_requests;
  } else {
    bytes_read += bytes;
    ++read_requests;
  }
  const int64_t done = medium_free_ns;
  pthread_mutex_unlock(&medium_lock);
  return done;
}

static void wait_until(int64_t when_ns) {
  struct timespec ts = {(time_t)(when_ns / 1000000000), (long)(when_ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
  }
}

static int stats_text(char *buf, size_t size) {
  pthread_mutex_lock(&medium_lock);
  const int n = snprintf(buf, size,
                         "bytes_written %" PRIu64 "\nwrite_requests %" PRIu64 "\nbytes_read %" PRIu64
                         "\nread_requests %" PRIu64 "\nbusy_ns %" PRId64 "\n",
                         bytes_written, write_requests, bytes_read, read_requests, busy_ns);
  pthread_mutex_unlock(&medium_lock);
  return n;
}

static void *stick_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
  conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
  cfg->direct_io = 0;
  cfg->kernel_cache = 0;
  /* The size changes under the loop device only through this mount. */
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  return NULL;
}

static int stick_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (strcmp(path, STATS_PATH) == 0) {
    char buf[256];
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = stats_text(buf, sizeof buf);
    return 0;
  }
  if (strcmp(path, STICK_PATH) != 0) return -ENOENT;
  struct stat backing;
  if (fstat(backing_fd, &backing) != 0) return -errno;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  st->st_size = backing.st_size;
  st->st_blocks = backing.st_blocks;
  st->st_blksize = 4096;
  st->st_atim = backing.st_atim;
  st->st_mtim = backing.st_mtim;
  st->st_ctim = backing.st_ctim;
  return 0;
}

static int stick_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                         enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", NULL, 0, 0);
  fill(buf, "..", NULL, 0, 0);
  fill(buf, STICK_NAME, NULL, 0, 0);
  fill(buf, STATS_PATH + 1, NULL, 0, 0);
  return 0;
}

static int stick_open(const char *path, struct fuse_file_info *fi) {
  if (strcmp(path, STATS_PATH) == 0) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1; /* its size changes with every read */
    return 0;
  }
  return strcmp(path, STICK_PATH) == 0 ? 0 : -ENOENT;
}

static int stick_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, STATS_PATH) == 0) {
    char text[256];
    const int n = stats_text(text, sizeof text);
    if (offset >= n) return 0;
    const size_t count = (size_t)(n - offset) < size ? (size_t)(n - offset) : size;
    memcpy(buf, text + offset, count);
    return (int)count;
  }
  const int64_t done = occupy(size, opts.read_rate, 0);
  const ssize_t n = pread(backing_fd, buf, size, offset);
  const int error = errno;
  wait_until(done);
  return n < 0 ? -error : (int)n;
}

static int stick_write(const char *path, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)path;
  (void)fi;
  pthread_mutex_lock(&medium_lock);
  const uint64_t before = bytes_written;
  pthread_mutex_unlock(&medium_lock);
  const int64_t done = occupy(size, opts.write_rate, 1);
  size_t kept = size;
  if (opts.lose_after >= 0 && before + size > (uint64_t)opts.lose_after)
    kept = before >= (uint64_t)opts.lose_after ? 0 : (size_t)((uint64_t)opts.lose_after - before);
  const ssize_t n = kept > 0 ? pwrite(backing_fd, buf, kept, offset) : 0;
  const int error = errno;
  wait_until(done);
  if (n < 0) return -error;
  return n < (ssize_t)kept ? (int)n : (int)size;
}

static int stick_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, STICK_PATH) != 0) return -EACCES;
  return ftruncate(backing_fd, size) == 0 ? 0 : -errno;
}

static int stick_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
  (void)fi;
  if (strcmp(path, STICK_PATH) != 0) return 0;
  return (datasync ? fdatasync(backing_fd) : fsync(backing_fd)) == 0 ? 0 : -errno;
}

static int stick_flush(const char *path, struct fuse_file_info *fi) {
  return stick_fsync(path, 1, fi);
}

static const struct fuse_operations stick_ops = {
    .init = stick_init,
    .getattr = stick_getattr,
    .readdir = stick_readdir,
    .open = stick_open,
    .read = stick_read,
    .write = stick_write,
    .truncate = stick_truncate,
    .fsync = stick_fsync,
    .flush = stick_flush,
};

#define OPTION(t, p) {t, offsetof(struct options, p), 1}
static const struct fuse_opt option_spec[] = {
    OPTION("--backing=%s", backing),
    OPTION("--write-rate=%lf", write_rate),
    OPTION("--read-rate=%lf", read_rate),
    OPTION("--lose-after=%lld", lose_after),
    FUSE_OPT_END,
};

int main(int argc, char *argv[]) {
  struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &opts, option_spec, NULL) != 0) return 1;
  if (opts.backing == NULL || !(opts.write_rate > 0) || !(opts.read_rate > 0)) {
    fprintf(stderr,
            "usage: %s --backing=DIR [--write-rate=MIB_S] [--read-rate=MIB_S] [--lose-after=BYTES] MOUNTPOINT "
            "[FUSE options]\n"
            "rates are in MiB/s and above 0 (defaults 10 and 30)\n",
            argv[0]);
    return 1;
  }
  char path[4096];
  if (snprintf(path, sizeof path, "%s/%s", opts.backing, STICK_NAME) >= (int)sizeof path) {
    fprintf(stderr, "%s: backing folder name too long\n", argv[0]);
    return 1;
  }
  backing_fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (backing_fd < 0) {
    fprintf(stderr, "%s: %s: %s\n", argv[0], path, strerror(errno));
    return 1;
  }
  const int status = fuse_main(args.argc, args.argv, &stick_ops, NULL);
  fuse_opt_free_args(&args);
  close(backing_fd);
  return status;
}
