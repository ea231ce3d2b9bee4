#pragma once

#include <QAbstractSpinBox>

#include <cstdint>

namespace ct {

// A number field for the whole unsigned 32-bit range, which QSpinBox (int)
// cannot hold.
class UInt32SpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit UInt32SpinBox(QWidget *parent = nullptr);

    std::uint32_t value() const { return value_; }
    std::uint32_t minimum() const { return min_; }
    std::uint32_t maximum() const { return max_; }
    std::uint32_t singleStep() const { return step_; }
    void setRange(std::uint32_t min, std::uint32_t max);
    void setSingleStep(std::uint32_t step) { step_ = step; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

public slots:
    // Values outside the range are brought to its nearest end.
    void setValue(std::uint32_t value);

signals:
    void valueChanged(std::uint32_t value);

protected:
    StepEnabled stepEnabled() const override;

private:
    void commitText();

    std::uint32_t value_ = 0;
    std::uint32_t min_ = 0;
    std::uint32_t max_ = 0xFFFFFFFFu;
    std::uint32_t step_ = 1;
};

} // namespace ct
