// The Qt control factory: a window that is only a design table gets its
// controls in the table's order, each named and captioned as designed, in
// the group box it sits in, and the tab stops in their tab order; a row the
// window makes itself takes the same names and places.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "ui/WindowDesign.h"
#include "ui/qt/ControlsQt.h"

namespace clackwise::test {
namespace {

using enum TControlKind;

// A small dialog: the tab order differs from the table's.
const std::array<TControlDesign, 5> Rows{{
    {.Id = 1,
     .Name = "GOptions",
     .Kind = GroupBox,
     .Bounds = {8, 8, 200, 80},
     .Caption = "Optionen"},
    {.Id = 2,
     .Name = "CSound",
     .Kind = CheckBox,
     .Parent = 1,
     .Bounds = {8, 20, 120, 20},
     .Caption = "Ton",
     .Checked = true,
     .TabOrder = 2},
    {.Id = 3, .Name = "LHint", .Kind = Label, .Bounds = {8, 96, 200, 16}, .Caption = "Hinweis"},
    {.Id = 4,
     .Name = "BOk",
     .Kind = Button,
     .Bounds = {8, 120, 80, 24},
     .Caption = "OK",
     .TabOrder = 1},
    {.Id = 5, .Name = "PPreview", .Kind = GraphPanel, .Bounds = {100, 120, 40, 24}, .TabOrder = 3},
}};
const TWindowDesign Dialog{.Name = "SettingsForm",
                           .Client = {220, 160},
                           .MinOuter = {},
                           .MinClient = {},
                           .Controls = Rows};

TEST(ControlsQtTest, ADesignTableAloneMakesTheWindowsControls) {
    QWidget Window;
    QWidget* Preview = nullptr;
    const std::vector<QWidget*> Controls =
        MakeControls(Dialog, &Window, [&](const TControlDesign& Row, QWidget* Parent) {
            return Row.Kind == GraphPanel ? Preview = new QWidget(Parent) : nullptr;
        });

    ASSERT_EQ(Controls.size(), Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i)
        EXPECT_EQ(Controls[i]->objectName().toStdString(), Rows[i].Name);
    auto* Options = qobject_cast<QGroupBox*>(Controls[0]);
    auto* Sound = qobject_cast<QCheckBox*>(Controls[1]);
    auto* Ok = qobject_cast<QPushButton*>(Controls[3]);
    ASSERT_NE(Options, nullptr);
    ASSERT_NE(Sound, nullptr);
    ASSERT_NE(qobject_cast<QLabel*>(Controls[2]), nullptr);
    ASSERT_NE(Ok, nullptr);
    EXPECT_EQ(Controls[4], Preview);

    EXPECT_EQ(Sound->parentWidget(), Options);
    EXPECT_EQ(Sound->geometry(), QRect(8, 20, 120, 20));
    EXPECT_TRUE(Sound->isChecked());
    EXPECT_EQ(Options->title(), QStringLiteral("Optionen"));
    EXPECT_EQ(Ok->text(), QStringLiteral("OK"));
    EXPECT_FALSE(Ok->autoDefault());

    EXPECT_EQ(Controls[2]->focusPolicy(), Qt::NoFocus);
    for (QWidget* Stop : {static_cast<QWidget*>(Ok), static_cast<QWidget*>(Sound), Preview})
        EXPECT_EQ(Stop->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Ok->nextInFocusChain(), Sound);
    EXPECT_EQ(Sound->nextInFocusChain(), Preview);
}

}  // namespace
}  // namespace clackwise::test
