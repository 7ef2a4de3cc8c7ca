#include "ui/history/HistoryWindowHooks.h"

#include <filesystem>

#include "ui/MainForm.h"
#include "ui/history/HistoryReaderSource.h"

namespace clackwise {

TProgramHistory ProgramHistory(const std::string& Folder, TMainForm& Form, const void* Sender) {
    const std::filesystem::path Path(std::u8string(Folder.begin(), Folder.end()));
    const std::u8string Placement = (Path / "history-window.ini").u8string();
    return {std::make_unique<THistoryReaderSource>(Path),
            {std::string(Placement.begin(), Placement.end()),
             [&Form] { return Form.GetHistory().Recording(); },
             [&Form, Sender] {
                 if (!Form.GetHistory().Recording()) Form.MRecordHistoryClick(Sender);
             },
             Folder}};
}

}  // namespace clackwise
