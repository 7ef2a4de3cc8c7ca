// A SQLite VFS over the system's own that fails writes on demand, for the
// faults a test cannot make with real files on every platform (a full disk,
// a file that turns read-only). Installed as the default VFS while the
// object lives, so the code under test opens its files through it unchanged.
#pragma once

namespace clackwise::test {

class TFaultVfs {
  public:
    TFaultVfs();
    ~TFaultVfs();
    TFaultVfs(const TFaultVfs&) = delete;
    TFaultVfs& operator=(const TFaultVfs&) = delete;

    // Every write and truncation from now on fails with Code (SQLITE_FULL,
    // SQLITE_READONLY, SQLITE_IOERR_WRITE, ...); 0 lets them through again.
    void FailWritesWith(int Code);
    // Writes let through since the object was made.
    long Writes() const;
};

}  // namespace clackwise::test
