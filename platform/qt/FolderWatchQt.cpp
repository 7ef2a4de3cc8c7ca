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
        : TFolderWatch(Folder, std::move(Watched)),
          Path_(QString::fromStdU16String(Folder.u16string())),
          Changed_(std::move(Changed)) {
        Quiet_.setSingleShot(true);
        Quiet_.setInterval(static_cast<int>(Settle.count()));
        QObject::connect(&Quiet_, &QTimer::timeout, &Quiet_, [this] {
            Guarded([&] {
                if (FilesDiffer()) Changed_();
            });
        });
        QObject::connect(&Watcher_, &QFileSystemWatcher::directoryChanged, &Watcher_,
                         [this](const QString&) { Touched(); });
        QObject::connect(&Watcher_, &QFileSystemWatcher::fileChanged, &Watcher_,
                         [this](const QString&) { Touched(); });
        if (QDir(Path_).exists()) Watcher_.addPath(Path_);
        WatchFiles();
    }

  private:
    void Touched() {
        WatchFiles();
        // Not restarted: files that change all the time are compared once
        // a moment, not never.
        if (!Quiet_.isActive()) Quiet_.start();
    }

    void WatchFiles() {
        const QStringList Known = Watcher_.files();
        QStringList Add;
        for (const QString& Name : QDir(Path_).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray Utf8 = Name.toUtf8();
            if (!Watches(std::string_view(Utf8.constData(), static_cast<size_t>(Utf8.size()))))
                continue;
            const QString Path = QDir(Path_).filePath(Name);
            if (!Known.contains(Path)) Add.push_back(Path);
        }
        if (!Add.isEmpty()) Watcher_.addPaths(Add);
    }

    QString Path_;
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
