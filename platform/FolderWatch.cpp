#include "platform/FolderWatch.h"

#include <system_error>

namespace clackwise {

TFolderWatch::TFolderWatch(std::filesystem::path Folder,
                           std::function<bool(std::string_view Name)> Watched)
    : Folder_(std::move(Folder)), Watched_(std::move(Watched)), Last_(Stamps()) {}

TFolderWatch::TStamps TFolderWatch::Stamps() const {
    TStamps Found;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder_, Error)) {
        const std::u8string Name = Entry.path().filename().u8string();
        if (!Watched_(std::string_view(reinterpret_cast<const char*>(Name.data()), Name.size())))
            continue;
        std::error_code Gone;  // a file removed meanwhile is simply not there
        const uintmax_t Size = Entry.file_size(Gone);
        const auto Time = Entry.last_write_time(Gone);
        if (!Gone && Size > 0) Found[std::string(Name.begin(), Name.end())] = {Size, Time};
    }
    return Found;
}

bool TFolderWatch::FilesDiffer() {
    TStamps Now = Stamps();
    if (Now == Last_) return false;
    Last_ = std::move(Now);
    return true;
}

}  // namespace clackwise
