#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLineEdit;
class QSpinBox;

namespace ct {

class TerminalContext;

// The generic read and write of parameters addressed only by a command byte.
// Each is one exchange and adds one status line built from `label`; none
// reports a result otherwise.

void WriteStringParameter(TerminalContext &ctx, std::uint8_t command, const QString &text, const QString &label);
void ReadStringParameter(TerminalContext &ctx, std::uint8_t command, QLineEdit *field, const QString &label);
void WriteArrayStringParameter(TerminalContext &ctx, std::uint8_t command, const QStringList &texts,
                               const QString &label);
void ReadArrayStringParameter(TerminalContext &ctx, std::uint8_t command, const QList<QLineEdit *> &fields,
                              const QString &label);
void WriteLongParameter(TerminalContext &ctx, std::uint8_t command, std::uint32_t value, const QString &label);
// A value outside the field's range is refused with the read-error line.
void ReadLongParameter(TerminalContext &ctx, std::uint8_t command, QSpinBox *field, const QString &label);

} // namespace ct
