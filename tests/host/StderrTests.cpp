#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "host/Stderr.h"

namespace {

// Whether descriptors `a` and `b` are open on the same file.
bool sameFile(int a, int b) {
  struct stat x {};
  struct stat y {};
  return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool muted() {
  struct stat err {};
  struct stat null {};
  return ::fstat(STDERR_FILENO, &err) == 0 && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(err.st_mode) && err.st_rdev == null.st_rdev;
}

// Mutings that overlap in any order (a file thread's around each read of a
// decoder, the main thread's around a device probe) give standard error back
// only when the last ends, and give back the original, never /dev/null.
TEST(StderrMuted, OverlappingMutingsRestoreTheOriginalOnlyWhenTheLastEnds) {
  const int original = auhost::standardErrorFd();
  ASSERT_GE(original, 0);
  if (muted()) GTEST_SKIP() << "standard error is /dev/null already";
  ASSERT_TRUE(sameFile(STDERR_FILENO, original));

  auto first = std::make_unique<auhost::StderrMuted>();
  EXPECT_TRUE(muted());
  auto second = std::make_unique<auhost::StderrMuted>();
  first.reset();  // ends before the one that began after it
  EXPECT_TRUE(muted());
  second.reset();
  EXPECT_FALSE(muted());
  EXPECT_TRUE(sameFile(STDERR_FILENO, original));
  {
    const auhost::StderrMuted again;
    EXPECT_TRUE(muted());
  }
  EXPECT_TRUE(sameFile(STDERR_FILENO, original));
}

}  // namespace
