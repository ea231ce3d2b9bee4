/*
 * Builds the text of a serial label: a product title by model type and a bottom line holding the
 * maker, the SIM number or a no-SIM note, and the date.
 */
#include "production/Label.h"

#include "protocol/Version.h"

namespace ct {

QString labelTitle(std::uint8_t type)
{
    switch (type) {
    case TypeGPRS:
        return QStringLiteral("Norvane RDU GPRS 2");
    case TypePelmo:
        return QStringLiteral("Tarvo Valid Start");
    case TypeLTE:
        return QStringLiteral("Norvane RDU 4G");
    default:
        return QString();
    }
}

QString labelBottomLine(const LabelInputs &in, QString *error)
{
    const QString date = in.date.toString(QStringLiteral("yyyy-MM-dd"));
    // This model never shows a SIM: fixed maker text padded by 14 blanks before the date.
    if (in.type == TypePelmo)
        return QStringLiteral("Ruv Electronics") + QString(14, QLatin1Char(' ')) + date;
    // The number is shown only for a non-empty field marked as a customer SIM; otherwise the
    // no-SIM line follows.
    if (!in.simText.isEmpty() && in.simLightGreen) {
        // The number on the label is the ICCID's 7th to 19th character.
        if (in.simText.size() < 19) {
            if (error)
                *error = QStringLiteral("the SIM number \"%1\" is shorter than an ICCID").arg(in.simText);
            return QString();
        }
        // mid(6, 13) takes characters 7 to 19, which is why at least 19 are needed; a 20-character
        // ICCID loses its first six and its last.
        return QStringLiteral(" SIM: ") + in.simText.mid(6, 13) + QStringLiteral("    ") + date;
    }
    return QStringLiteral(" No SIM card") + QString(18, QLatin1Char(' ')) + date;
}

} // namespace ct
