/*
 * Implements the generic reads and writes of parameters addressed only by a command byte. Each
 * function encodes a request into the context's exchange output buffer, runs one transaction and
 * reports one status line named by the caller's label. Writes convert text to the terminal's
 * encoding and stop before sending when it is refused or too long. Reads run without a reply check
 * and leave judging the reply to the matching decoder. They change a field only when that decoder
 * accepts the reply.
 */
#include "config/NamedParameters.h"

#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "terminal/TerminalContext.h"
#include "terminal/TerminalText.h"

#include <QLineEdit>
#include <QSpinBox>

#include <string>
#include <vector>

namespace ct {

namespace {
// Status lines carry the label in its wire form, converted the same way as texts sent to the
// terminal.
std::string subject(const QString &label) { return TerminalContext::toWire(label).toStdString(); }

// Sends the request already in the send report and reads one reply; the
// caller judges the reply. A failed transfer leaves a cleared reply, which
// no decoder accepts.
void exchangeUnchecked(Exchange &x) { x.transact(ReplyCheck::unchecked()); }

void finishWrite(TerminalContext &ctx, const QString &label)
{
    Exchange &x = ctx.exchange();
    // The ack check makes transact itself report whether the terminal accepted the write, so no
    // reply decoding is needed here.
    const bool ok = x.transact(ReplyCheck::ack());
    ctx.AddStatus(ok ? status::written(subject(label)) : status::writeError(subject(label)));
}
} // namespace

void WriteStringParameter(TerminalContext &ctx, std::uint8_t command, const QString &text, const QString &label)
{
    // The pages check their texts under the fields' captions first; this is
    // the last guard.
    const TerminalText wire = toTerminalText(text, TextKind::Line);
    if (!wire.ok) {
        ctx.AddStatus(refusedTextLine(label, wire.refused));
        return;
    }
    Exchange &x = ctx.exchange();
    // The encoder fails on a text longer than MaxParameterText; then nothing is sent and no
    // exchange takes place.
    if (!encodeTextParameterWrite(x.OutputPacketBuffer, command, wire.bytes.toStdString())) {
        ctx.AddStatus(QStringLiteral("%1 not written: the text is longer than %2 characters.")
                          .arg(label)
                          .arg(MaxParameterText));
        return;
    }
    finishWrite(ctx, label);
}

void ReadStringParameter(TerminalContext &ctx, std::uint8_t command, QLineEdit *field, const QString &label)
{
    Exchange &x = ctx.exchange();
    encodeParameterRead(x.OutputPacketBuffer, command);
    exchangeUnchecked(x);
    const TextParameterReply reply = decodeTextParameterReply(x.InputPacketBuffer, command);
    switch (reply.outcome) {
    case TextParameterReply::Rejected:
        ctx.AddStatus(status::readError(subject(label)));
        break;
    case TextParameterReply::Empty:
        // An empty reply clears the field, so text from an earlier read does not stay on show.
        field->clear();
        ctx.AddStatus(status::empty(subject(label)));
        break;
    case TextParameterReply::Value:
        field->setText(TerminalContext::fromWire(reply.text));
        ctx.AddStatus(status::read(subject(label)));
        break;
    }
}

void WriteArrayStringParameter(TerminalContext &ctx, std::uint8_t command, const QStringList &texts,
                               const QString &label)
{
    std::vector<std::string> bytes;
    // Every text is converted before anything is encoded, and a single refused text stops the
    // whole group, so the terminal never gets a partial set.
    for (const QString &t : texts) {
        const TerminalText wire = toTerminalText(t, TextKind::Line);
        if (!wire.ok) {
            ctx.AddStatus(refusedTextLine(label, wire.refused));
            return;
        }
        bytes.push_back(wire.bytes.toStdString());
    }
    Exchange &x = ctx.exchange();
    if (!encodeTextGroupWrite(x.OutputPacketBuffer, command, bytes)) {
        ctx.AddStatus(QStringLiteral("%1 not written: the texts take more than %2 bytes together "
                                     "(one per character and one after each text).")
                          .arg(label)
                          .arg(MaxParameterGroupBytes));
        return;
    }
    finishWrite(ctx, label);
}

void ReadArrayStringParameter(TerminalContext &ctx, std::uint8_t command, const QList<QLineEdit *> &fields,
                              const QString &label)
{
    Exchange &x = ctx.exchange();
    encodeParameterRead(x.OutputPacketBuffer, command);
    exchangeUnchecked(x);
    // The decoder is told how many texts to expect, one per field; a reply it rejects yields
    // nothing, and every field keeps its old text.
    const auto texts = decodeTextGroupReply(x.InputPacketBuffer, command, static_cast<std::size_t>(fields.size()));
    if (!texts) {
        ctx.AddStatus(status::readError(subject(label)));
        return;
    }
    for (qsizetype k = 0; k < fields.size(); ++k)
        fields[k]->setText(TerminalContext::fromWire((*texts)[static_cast<std::size_t>(k)]));
    ctx.AddStatus(status::read(subject(label)));
}

void WriteLongParameter(TerminalContext &ctx, std::uint8_t command, std::uint32_t value, const QString &label)
{
    encodeNumberParameterWrite(ctx.exchange().OutputPacketBuffer, command, value);
    finishWrite(ctx, label);
}

void ReadLongParameter(TerminalContext &ctx, std::uint8_t command, QSpinBox *field, const QString &label)
{
    Exchange &x = ctx.exchange();
    encodeParameterRead(x.OutputPacketBuffer, command);
    exchangeUnchecked(x);
    const std::optional<std::uint32_t> value = decodeNumberParameterReply(x.InputPacketBuffer, command);
    // The box cannot show a value beyond its range; clamping it would
    // write a different value back on the next write.
    const bool fits = value && field->minimum() >= 0 && *value >= static_cast<std::uint32_t>(field->minimum()) &&
                      *value <= static_cast<std::uint32_t>(field->maximum());
    if (!fits) {
        ctx.AddStatus(status::readError(subject(label)));
        return;
    }
    // The cast is exact because the value is at most the box's int maximum.
    field->setValue(static_cast<int>(*value));
    ctx.AddStatus(status::read(subject(label)));
}

} // namespace ct
