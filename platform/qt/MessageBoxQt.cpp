#include "platform/MessageBox.h"
#include "platform/qt/StandardError.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace clackwise {

namespace {
TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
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
    QMessageBox::Icon qicon = QMessageBox::Critical;
    if (Icon == TMessageBoxIcon::Warning) qicon = QMessageBox::Warning;
    if (Icon == TMessageBoxIcon::Information) qicon = QMessageBox::Information;
    QMessageBox box(qicon, QString::fromStdString(Caption), QString::fromStdString(Text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace clackwise
