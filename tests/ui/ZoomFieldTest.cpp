// The zoom field of the main window: typed numbers take effect as typed until
// the field loses the focus, then they are brought into 1..10; text that is not
// a 32-bit number reads as 1; the arrows and the program stay within 1..10.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <climits>
#include <memory>

#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SpinEditQt.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/qt/MainWindowQt.h"

namespace clackwise::test {
namespace {

class ZoomFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Form = App.CreateForm<TMainWindow>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Zoom = Control<TSpinEdit>(Form.get(), "CZoom");
        ASSERT_NE(Zoom, nullptr);
    }
    void Type(const QString& Text) {
        Zoom->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(Zoom->hasFocus());
        Zoom->selectAll();
        QTest::keyClick(Zoom, Qt::Key_Delete);
        QTest::keyClicks(Zoom, Text);
    }
    void LeaveField() {
        Control<QPushButton>(Form.get(), "BReset")->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(Zoom->hasFocus());
    }

    TWorkDir Dir;
    TMessageLog Log;
    TApplication App;
    std::unique_ptr<TMainWindow> Form;
    TSpinEdit* Zoom = nullptr;
};

TEST_F(ZoomFieldTest, TypedValuesHoldUntilTheFieldIsLeft) {
    const struct {
        const char* Typed;
        const char* Shown;  // what the field keeps (invalid characters refused)
        int32_t Value;      // the field's value while it has the focus
        int32_t Zoom;       // the window's zoom meanwhile
        const char* After;  // the text once the focus has moved on
    } Cases[] = {
        {"0", "0", 0, 0, "1"},
        {"7", "7", 7, 7, "7"},
        {"25", "25", 25, 25, "10"},
        {"-3", "-3", -3, -3, "1"},
        {"", "", 1, 1, "1"},
        {"-", "-", 1, 1, "1"},
        {"4x2", "42", 42, 42, "10"},
        {"007", "007", 7, 7, "7"},
        // Beyond 32 bits the text is not a number, so it reads as 1.
        {"99999999999", "99999999999", 1, 1, "1"},
        // Within 32 bits but far beyond any screen: the graph gets a zoom it
        // can compute with.
        {"2147483647", "2147483647", INT_MAX, TMainForm::ZoomLimit, "10"},
        {"-2147483648", "-2147483648", INT_MIN, -TMainForm::ZoomLimit, "1"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Type(QString::fromLatin1(Case.Typed));
        EXPECT_EQ(Zoom->text(), QString::fromLatin1(Case.Shown));
        EXPECT_EQ(Zoom->Value(), Case.Value);
        EXPECT_EQ(Form->Form().GetZoom(), Case.Zoom);
        LeaveField();
        EXPECT_EQ(Zoom->text(), QString::fromLatin1(Case.After));
        EXPECT_EQ(Form->Form().GetZoom(), Zoom->Value());
    }
}

TEST_F(ZoomFieldTest, SwitchingWindowsDoesNotLeaveTheField) {
    Type(QStringLiteral("0"));
    QFocusEvent Deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Zoom, &Deactivated);
    EXPECT_EQ(Zoom->text(), QStringLiteral("0"));
    EXPECT_EQ(Form->Form().GetZoom(), 0);
}

TEST_F(ZoomFieldTest, ArrowsKeepWithinRange) {
    const struct {
        const char* Start;
        Qt::Key Arrow;
        const char* After;
    } Cases[] = {
        {"5", Qt::Key_Up, "6"},    {"5", Qt::Key_Down, "4"}, {"10", Qt::Key_Up, "10"},
        {"1", Qt::Key_Down, "1"},  {"0", Qt::Key_Up, "1"},   {"25", Qt::Key_Down, "10"},
        {"-9", Qt::Key_Down, "1"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Start) + (Case.Arrow == Qt::Key_Up ? " up" : " down"));
        Type(QString::fromLatin1(Case.Start));
        QTest::keyClick(Zoom, Case.Arrow);
        EXPECT_EQ(Zoom->text(), QString::fromLatin1(Case.After));
        EXPECT_EQ(Form->Form().GetZoom(), Zoom->Value());
    }
}

TEST_F(ZoomFieldTest, ArrowButtonsStep) {
    Type(QStringLiteral("9"));
    // The up arrow sits in the upper right corner of the field.
    QTest::mouseClick(Zoom, Qt::LeftButton, {}, QPoint(Zoom->width() - 4, 4));
    EXPECT_EQ(Zoom->text(), QStringLiteral("10"));
    QTest::mouseClick(Zoom, Qt::LeftButton, {}, QPoint(Zoom->width() - 4, 4));
    EXPECT_EQ(Zoom->text(), QStringLiteral("10"));
    QTest::mouseClick(Zoom, Qt::LeftButton, {}, QPoint(Zoom->width() - 4, Zoom->height() - 4));
    EXPECT_EQ(Zoom->text(), QStringLiteral("9"));
}

TEST_F(ZoomFieldTest, ValuesSetByTheProgramAreBroughtIntoRange) {
    for (const auto& [Set, Got] :
         {std::pair{25, 10}, {0, 1}, {INT_MIN, 1}, {INT_MAX, 10}, {5, 5}}) {
        Zoom->SetValue(Set);
        EXPECT_EQ(Zoom->Value(), Got) << Set;
        EXPECT_EQ(Form->Form().GetZoom(), Got) << Set;
    }
}

}  // namespace
}  // namespace clackwise::test
