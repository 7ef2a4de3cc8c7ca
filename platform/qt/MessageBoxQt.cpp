#include "platform/MessageBox.h"
#include "platform/qt/StandardErrorQt.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace clackwise {

namespace {
TMessageBoxHandler& Handler() {
    static TMessageBoxHandler Handler;
    return Handler;
}
}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler NewHandler) {
    Handler() = std::move(NewHandler);
}

void MessageBox(const std::string& Text, const std::string& Caption, TMessageBoxIcon Icon) {
    WriteToStandardError(Caption, Text);
    if (Handler()) {
        Handler()(Text, Caption, Icon);
        return;
    }
    if (!qApp) return;  // no GUI to show it on; standard error has it
    QMessageBox::Icon Qicon = QMessageBox::Critical;
    if (Icon == TMessageBoxIcon::Warning) Qicon = QMessageBox::Warning;
    if (Icon == TMessageBoxIcon::Information) Qicon = QMessageBox::Information;
    QMessageBox Box(Qicon, QString::fromStdString(Caption), QString::fromStdString(Text),
                    QMessageBox::Ok);
    Box.exec();
}

}  // namespace clackwise
