#include "platform/FolderWatch.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include "platform/Guard.h"

namespace clackwise {
namespace {

// The folder tells of files made, removed and renamed; a write into a file
// (SQLite's log) only the file itself tells, so each accepted file is
// watched too, and watched again once a rename replaced it.
class TFolderWatchQt final : public TFolderWatch {
  public:
    TFolderWatchQt(const std::filesystem::path& Folder,
                   std::function<bool(std::string_view Name)> Watched,
                   std::function<void()> Changed)
        : Folder_(QString::fromStdU16String(Folder.u16string())),
          Watched_(std::move(Watched)),
          Changed_(std::move(Changed)) {
        Quiet_.setSingleShot(true);
        Quiet_.setInterval(static_cast<int>(Settle.count()));
        QObject::connect(&Quiet_, &QTimer::timeout, [this] { Guarded([&] { Changed_(); }); });
        QObject::connect(&Watcher_, &QFileSystemWatcher::directoryChanged,
                         [this](const QString&) { Touched(); });
        QObject::connect(&Watcher_, &QFileSystemWatcher::fileChanged,
                         [this](const QString&) { Touched(); });
        if (QDir(Folder_).exists()) Watcher_.addPath(Folder_);
        WatchFiles();
    }

  private:
    void Touched() {
        WatchFiles();
        Quiet_.start();  // again: a burst of writes is one change
    }

    void WatchFiles() {
        const QStringList Known = Watcher_.files();
        QStringList Add;
        for (const QString& Name : QDir(Folder_).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray Utf8 = Name.toUtf8();
            if (!Watched_(std::string_view(Utf8.constData(), static_cast<size_t>(Utf8.size()))))
                continue;
            const QString Path = QDir(Folder_).filePath(Name);
            if (!Known.contains(Path)) Add.push_back(Path);
        }
        if (!Add.isEmpty()) Watcher_.addPaths(Add);
    }

    QString Folder_;
    std::function<bool(std::string_view)> Watched_;
    std::function<void()> Changed_;
    QFileSystemWatcher Watcher_;
    QTimer Quiet_;
};

}  // namespace

std::unique_ptr<TFolderWatch> TFolderWatch::Start(
    const std::filesystem::path& Folder, std::function<bool(std::string_view Name)> Watched,
    std::function<void()> Changed) {
    return std::make_unique<TFolderWatchQt>(Folder, std::move(Watched), std::move(Changed));
}

}  // namespace clackwise
