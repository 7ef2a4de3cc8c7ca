#include "tests/history/FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace clackwise::test {

namespace {

std::atomic<int> FailCode{0};
std::atomic<long> WriteCount{0};
sqlite3_vfs* Real = nullptr;
sqlite3_vfs Fault;

// Our file record, with the real VFS's own record right behind it.
struct TFile {
    sqlite3_file Base;
    sqlite3_file* Inner;
};

sqlite3_file* InnerOf(sqlite3_file* File) {
    return reinterpret_cast<TFile*>(File)->Inner;
}

int Close(sqlite3_file* F) {
    return InnerOf(F)->pMethods->xClose(InnerOf(F));
}
int Read(sqlite3_file* F, void* Buffer, int Amount, sqlite3_int64 Offset) {
    return InnerOf(F)->pMethods->xRead(InnerOf(F), Buffer, Amount, Offset);
}
int Write(sqlite3_file* F, const void* Buffer, int Amount, sqlite3_int64 Offset) {
    if (const int Code = FailCode.load()) return Code;
    ++WriteCount;
    return InnerOf(F)->pMethods->xWrite(InnerOf(F), Buffer, Amount, Offset);
}
int Truncate(sqlite3_file* F, sqlite3_int64 Size) {
    if (const int Code = FailCode.load()) return Code;
    return InnerOf(F)->pMethods->xTruncate(InnerOf(F), Size);
}
int Sync(sqlite3_file* F, int Flags) {
    return InnerOf(F)->pMethods->xSync(InnerOf(F), Flags);
}
int FileSize(sqlite3_file* F, sqlite3_int64* Size) {
    return InnerOf(F)->pMethods->xFileSize(InnerOf(F), Size);
}
int Lock(sqlite3_file* F, int Level) {
    return InnerOf(F)->pMethods->xLock(InnerOf(F), Level);
}
int Unlock(sqlite3_file* F, int Level) {
    return InnerOf(F)->pMethods->xUnlock(InnerOf(F), Level);
}
int CheckReservedLock(sqlite3_file* F, int* Out) {
    return InnerOf(F)->pMethods->xCheckReservedLock(InnerOf(F), Out);
}
int FileControl(sqlite3_file* F, int Op, void* Arg) {
    return InnerOf(F)->pMethods->xFileControl(InnerOf(F), Op, Arg);
}
int SectorSize(sqlite3_file* F) {
    return InnerOf(F)->pMethods->xSectorSize(InnerOf(F));
}
int DeviceCharacteristics(sqlite3_file* F) {
    return InnerOf(F)->pMethods->xDeviceCharacteristics(InnerOf(F));
}
int ShmMap(sqlite3_file* F, int Page, int Size, int Extend, void volatile** Out) {
    return InnerOf(F)->pMethods->xShmMap(InnerOf(F), Page, Size, Extend, Out);
}
int ShmLock(sqlite3_file* F, int Offset, int N, int Flags) {
    return InnerOf(F)->pMethods->xShmLock(InnerOf(F), Offset, N, Flags);
}
void ShmBarrier(sqlite3_file* F) {
    InnerOf(F)->pMethods->xShmBarrier(InnerOf(F));
}
int ShmUnmap(sqlite3_file* F, int Delete) {
    return InnerOf(F)->pMethods->xShmUnmap(InnerOf(F), Delete);
}
int Fetch(sqlite3_file* F, sqlite3_int64 Offset, int Amount, void** Out) {
    return InnerOf(F)->pMethods->xFetch(InnerOf(F), Offset, Amount, Out);
}
int Unfetch(sqlite3_file* F, sqlite3_int64 Offset, void* Page) {
    return InnerOf(F)->pMethods->xUnfetch(InnerOf(F), Offset, Page);
}

const sqlite3_io_methods Methods = {3,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    Fetch,
                                    Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename Name, sqlite3_file* File, int Flags, int* OutFlags) {
    TFile* Ours = reinterpret_cast<TFile*>(File);
    Ours->Inner = reinterpret_cast<sqlite3_file*>(Ours + 1);
    const int Rc = Real->xOpen(Real, Name, Ours->Inner, Flags, OutFlags);
    // Without methods SQLite does not close the file; with ours it would
    // close the real one, which was never opened.
    Ours->Base.pMethods = Ours->Inner->pMethods ? &Methods : nullptr;
    return Rc;
}
int Delete(sqlite3_vfs*, const char* Name, int SyncDir) {
    return Real->xDelete(Real, Name, SyncDir);
}
int Access(sqlite3_vfs*, const char* Name, int Flags, int* Out) {
    return Real->xAccess(Real, Name, Flags, Out);
}
int FullPathname(sqlite3_vfs*, const char* Name, int Size, char* Out) {
    return Real->xFullPathname(Real, Name, Size, Out);
}

}  // namespace

TFaultVfs::TFaultVfs() {
    if (Real != nullptr) throw std::logic_error("one TFaultVfs at a time");
    sqlite3_initialize();
    Real = sqlite3_vfs_find(nullptr);
    Fault = *Real;
    Fault.zName = "clackwise-fault";
    Fault.szOsFile = static_cast<int>(sizeof(TFile)) + Real->szOsFile;
    Fault.pNext = nullptr;
    Fault.xOpen = Open;
    Fault.xDelete = Delete;
    Fault.xAccess = Access;
    Fault.xFullPathname = FullPathname;
    FailCode = 0;
    WriteCount = 0;
    sqlite3_vfs_register(&Fault, 1);
}

TFaultVfs::~TFaultVfs() {
    sqlite3_vfs_unregister(&Fault);
    sqlite3_vfs_register(Real, 1);
    Real = nullptr;
}

void TFaultVfs::FailWritesWith(int Code) {
    FailCode = Code;
}

long TFaultVfs::Writes() const {
    return WriteCount.load();
}

}  // namespace clackwise::test
