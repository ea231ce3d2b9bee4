/*
 * Checks the contrast of the colours that carry meaning: contrastRatio against known black and
 * white values, every meaningful StateColour pair on both the light and the dark palette, and each
 * palette's own text roles on their backgrounds. Every pair must reach a ratio of at least 4.5.
 * When one falls short, the message names both colours and the ratio found.
 */
#include "terminal/StateColours.h"

#include <QtTest>

using namespace ct;

// Registering StateColour as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(ct::StateColour)

class TestColours : public QObject {
    Q_OBJECT
private slots:
    void knownRatios()
    {
        // Black on white gives the largest ratio, 21, and any colour on itself the smallest, 1;
        // QCOMPARE on doubles allows for rounding.
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        // Plain red on white, as the first windows had it: below 4.5.
        QVERIFY(contrastRatio(Qt::red, Qt::white) < 4.5);
    }

    // Every colour that carries meaning stays readable, on both palettes.
    void meaningfulPairs_data()
    {
        QTest::addColumn<StateColour>("role");
        QTest::addColumn<bool>("dark");
        const std::pair<const char *, StateColour> roles[] = {
            {"error caption", StateColour::ErrorCaption},   {"serial alert", StateColour::SerialAlert},
            {"customer SIM", StateColour::SimCustomer},     {"factory SIM", StateColour::SimFactory},
            {"no SIM answer", StateColour::SimNoAnswer},     {"verdict success", StateColour::VerdictSuccess},
            {"verdict warning", StateColour::VerdictWarning}, {"verdict failure", StateColour::VerdictFailure},
            {"refused field", StateColour::FieldRefused},
        };
        // Each role gets a light row and a dark row, named through addRow's printf-style format,
        // so the nine roles give eighteen rows.
        for (const auto &[name, role] : roles) {
            QTest::addRow("%s, light", name) << role << false;
            QTest::addRow("%s, dark", name) << role << true;
        }
    }
    void meaningfulPairs()
    {
        QFETCH(StateColour, role);
        QFETCH(bool, dark);
        const QPalette palette = dark ? darkPalette() : lightPalette();
        // The palette's darkness is checked first, so a dark row cannot pass by being judged on
        // the light palette.
        QCOMPARE(isDarkPalette(palette), dark);
        const ColourPair pair = stateColours(role, palette);
        QVERIFY2(contrastRatio(pair.foreground, pair.background) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(pair.foreground.name(), pair.background.name())
                                .arg(contrastRatio(pair.foreground, pair.background))));
    }

    // The palettes' own text, on their own backgrounds.
    void paletteText_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void paletteText()
    {
        QFETCH(bool, dark);
        const QPalette p = dark ? darkPalette() : lightPalette();
        // Four foreground and background role pairs are tested; on failure the text colour's name
        // is printed.
        for (auto [text, back] : {std::pair{QPalette::WindowText, QPalette::Window}, std::pair{QPalette::Text, QPalette::Base},
                                  std::pair{QPalette::ButtonText, QPalette::Button},
                                  std::pair{QPalette::HighlightedText, QPalette::Highlight}})
            QVERIFY2(contrastRatio(p.color(text), p.color(back)) >= 4.5, qPrintable(p.color(text).name()));
    }
};

// No widgets are needed: colours and palettes are built without a GUI event loop.
QTEST_GUILESS_MAIN(TestColours)
#include "tst_colours.moc"
