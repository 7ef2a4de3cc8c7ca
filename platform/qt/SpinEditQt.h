// A spin edit: a number field with up and down arrows whose value is its
// text read as a 32-bit integer (text that is not one reads as MinValue).
// A number typed outside MinValue..MaxValue takes effect as typed until the
// field loses the focus to another control; then it is brought into range.
// The arrows and every value set by the program stay within the range.
#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

namespace clackwise {

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit TSpinEdit(QWidget* Parent = nullptr);

    void SetRange(int32_t MinValue, int32_t MaxValue);
    int32_t MinValue() const { return MinValue_; }
    int32_t MaxValue() const { return MaxValue_; }

    int32_t Value() const;
    void SetValue(int32_t NewValue);  // brought into range

    int32_t CheckValue(int32_t NewValue) const;

    void stepBy(int Steps) override;

  signals:
    // Every change of the text, typed or set.
    void Change();

  protected:
    QValidator::State validate(QString& Input, int& Pos) const override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* Event) override;

  private:
    int32_t MinValue_ = 0;
    int32_t MaxValue_ = 0;
};

}  // namespace clackwise
