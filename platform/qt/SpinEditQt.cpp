#include "platform/qt/SpinEditQt.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace clackwise {

TSpinEdit::TSpinEdit(QWidget* Parent) : QAbstractSpinBox(Parent) {
    // The text is the value; the base class keeps no value of its own.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::Change);
    lineEdit()->setText(QStringLiteral("0"));
}

void TSpinEdit::SetRange(int32_t MinValue, int32_t MaxValue) {
    MinValue_ = MinValue;
    MaxValue_ = std::max(MinValue, MaxValue);
    update();
}

int32_t TSpinEdit::Value() const {
    bool Ok = false;
    const int Parsed = lineEdit()->text().toInt(&Ok);  // false also beyond 32 bits
    return Ok ? static_cast<int32_t>(Parsed) : MinValue_;
}

int32_t TSpinEdit::CheckValue(int32_t NewValue) const {
    if (MaxValue_ == MinValue_) return NewValue;  // no range set
    return std::clamp(NewValue, MinValue_, MaxValue_);
}

void TSpinEdit::SetValue(int32_t NewValue) {
    const QString Text = QString::number(CheckValue(NewValue));
    if (lineEdit()->text() != Text) lineEdit()->setText(Text);
    update();  // the arrows may change state
}

void TSpinEdit::stepBy(int Steps) {
    const int64_t Next = int64_t{Value()} + Steps;
    SetValue(static_cast<int32_t>(std::clamp<int64_t>(Next, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max())));
}

QValidator::State TSpinEdit::validate(QString& Input, int&) const {
    // Digits with an optional sign; an empty field or a lone sign is allowed
    // while typing and reads as MinValue.
    for (qsizetype i = 0; i < Input.size(); ++i) {
        const QChar Char = Input[i];
        const bool Sign = i == 0 && (Char == u'-' || Char == u'+');
        if (!Sign && (Char < u'0' || Char > u'9')) return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    const int32_t Current = Value();
    StepEnabled Enabled = StepNone;
    if (Current == std::numeric_limits<int32_t>::max() || CheckValue(Current + 1) != Current)
        Enabled |= StepUpEnabled;
    if (Current == std::numeric_limits<int32_t>::min() || CheckValue(Current - 1) != Current)
        Enabled |= StepDownEnabled;
    return Enabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
    QAbstractSpinBox::focusOutEvent(Event);
    // A menu opening or another application becoming active does not leave
    // the field; only moving to another control does.
    if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason)
        return;
    const int32_t Current = Value();
    if (lineEdit()->text() != QString::number(CheckValue(Current))) SetValue(Current);
}

}  // namespace clackwise
