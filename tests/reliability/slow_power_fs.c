/* A mirror of a folder (a fake power-supply folder) as a FUSE file system in
 * which reading one attribute takes as long as a slow embedded controller
 * does. The delay in milliseconds is read afresh, at each read, from the
 * file DELAY_FILE (absent or empty: none), and every read of the slow
 * attribute is logged to stdout with the time it began and ended.
 *
 *   slow_power_fs SOURCE DELAY_FILE SLOW_NAME MOUNTPOINT [fuse options]
 *
 * Reads go straight to this program every time (direct_io, no caching), as
 * reads of sysfs attributes reach the driver every time. */
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* source;
static const char* delayFile;
static const char* slowName;

static void Real(char* out, size_t size, const char* path) { snprintf(out, size, "%s%s", source, path); }

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static long DelayMs(void) {
    FILE* f = fopen(delayFile, "r");
    long ms = 0;
    if (f) {
        if (fscanf(f, "%ld", &ms) != 1) ms = 0;
        fclose(f);
    }
    return ms;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    char real[4096];
    Real(real, sizeof real, path);
    return lstat(real, st) == 0 ? 0 : -errno;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    char real[4096];
    Real(real, sizeof real, path);
    DIR* d = opendir(real);
    if (!d) return -errno;
    for (struct dirent* e; (e = readdir(d)) != NULL;) {
        struct stat st = {0};
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, 0)) break;
    }
    closedir(d);
    return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
    char real[4096];
    Real(real, sizeof real, path);
    const int fd = open(real, O_RDONLY);
    if (fd < 0) return -errno;
    close(fd);
    fi->direct_io = 1;
    return 0;
}

static int Read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)fi;
    const char* base = strrchr(path, '/');
    const int slow = base && strcmp(base + 1, slowName) == 0;
    const double began = Now();
    if (slow) {
        const long ms = DelayMs();
        if (ms > 0) {
            struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&wait, NULL);
        }
    }
    char real[4096];
    Real(real, sizeof real, path);
    const int fd = open(real, O_RDONLY);
    if (fd < 0) return -errno;
    const ssize_t n = pread(fd, buf, size, offset);
    const int e = errno;
    close(fd);
    if (slow) {
        printf("read %.3f %.3f\n", began, Now());
        fflush(stdout);
    }
    return n < 0 ? -e : (int)n;
}

static void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    (void)conn;
    cfg->direct_io = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    return NULL;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr, .readdir = ReadDir, .open = Open, .read = Read, .init = Init};

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s SOURCE DELAY_FILE SLOW_NAME MOUNTPOINT [fuse options]\n", argv[0]);
        return 2;
    }
    source = argv[1];
    delayFile = argv[2];
    slowName = argv[3];
    /* FUSE sees the program name, the mount point and the options; reads
     * are answered one after the other on one thread (-s), and in the
     * foreground (-f). */
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[4];
    args[n++] = "-f";
    args[n++] = "-s";
    for (int i = 5; i < argc && n < 63; ++i) args[n++] = argv[i];
    args[n] = NULL;
    return fuse_main(n, args, &kOperations, NULL);
}
