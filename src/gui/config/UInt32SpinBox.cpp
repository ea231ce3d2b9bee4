/*
 * Implements a spin box over the full unsigned 32-bit range on top of QAbstractSpinBox. value_,
 * min_, max_ and step_ hold the state, and the line edit only shows it. Typed text is checked by
 * validate while the user edits, repaired by fixup, and applied through commitText when editing
 * finishes or before a step. Every change ends in setValue, which clamps, rewrites the text and
 * emits valueChanged only when the value moved.
 */
#include "config/UInt32SpinBox.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace ct {

UInt32SpinBox::UInt32SpinBox(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
    connect(this, &QAbstractSpinBox::editingFinished, this, &UInt32SpinBox::commitText);
}

void UInt32SpinBox::setRange(std::uint32_t min, std::uint32_t max)
{
    min_ = min;
    // An inverted range collapses to the single value min. For example, setRange(10, 3) gives
    // 10..10, and re-clamping moves a current value of 5 to 10, which emits valueChanged.
    max_ = std::max(min, max);
    setValue(value_);
}

void UInt32SpinBox::setValue(std::uint32_t value)
{
    value = std::clamp(value, min_, max_);
    const bool changed = value != value_;
    value_ = value;
    lineEdit()->setText(QString::number(value_));
    if (changed)
        emit valueChanged(value_);
}

QSize UInt32SpinBox::sizeHint() const
{
    // Room for the longest value the range allows, as QSpinBox does.
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const QSize text(fm.horizontalAdvance(QString::number(max_)) + 4, lineEdit()->sizeHint().height());
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

void UInt32SpinBox::stepBy(int steps)
{
    commitText(); // step from what is typed, not from the last committed value
    // Computed in 64 bits so it cannot wrap: 4294967290 plus one step of 10 gives 4294967300,
    // which is clamped to 4294967295.
    std::int64_t v = static_cast<std::int64_t>(value_) + static_cast<std::int64_t>(steps) * step_;
    v = std::clamp<std::int64_t>(v, min_, max_);
    setValue(static_cast<std::uint32_t>(v));
    selectAll();
}

QAbstractSpinBox::StepEnabled UInt32SpinBox::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (value_ > min_)
        e |= StepDownEnabled;
    if (value_ < max_)
        e |= StepUpEnabled;
    return e;
}

QValidator::State UInt32SpinBox::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    qulonglong v = input.toULongLong(&ok);
    if (!ok)
        return QValidator::Invalid;
    if (v > max_)
        return QValidator::Invalid;
    // Below the minimum stays Intermediate so a number can still be typed up to it, e.g. 1 on the
    // way to 10 when the minimum is 10.
    if (v < min_)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void UInt32SpinBox::fixup(QString &input) const
{
    bool ok = false;
    qulonglong v = input.toULongLong(&ok);
    if (!ok)
        v = value_;
    v = std::clamp<qulonglong>(v, min_, max_);
    input = QString::number(v);
}

void UInt32SpinBox::commitText()
{
    QString text = lineEdit()->text();
    fixup(text);
    setValue(static_cast<std::uint32_t>(text.toULongLong()));
}

} // namespace ct
