/*
 * Draws serial labels onto a fake 50 x 25 mm, 1200 dpi paint device whose engine records each text
 * run and filled rectangle instead of rasterising. draw runs the label painter, joins text pieces
 * that share a baseline and hands back the texts and bars. decodeCode39 turns the recorded bars
 * back into text, so tests can compare what the barcode says with the serial. The tests check
 * texts per model, positions in hundredths of an inch, fallbacks for serials Code 39 cannot
 * encode, the short-SIM error and PDF output.
 */
#include "production/SerialLabel.h"

#include <QApplication>
#include <QFile>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace ct;

namespace {

// Keeps what is painted: every text run with its baseline and font, and
// every filled rectangle (the bars).
class RecordingEngine : public QPaintEngine {
public:
    // One text item as the painter delivered it; the font is kept so tests can measure ascent and
    // line spacing.
    struct Text {
        QPointF baseline;
        QString text;
        QFont font;
    };
    std::vector<Text> texts;
    std::vector<QRectF> rects;

    // Claiming every feature keeps QPainter from emulating anything, so text and rectangles reach
    // the overrides below directly.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    // Pixmaps are ignored; only text and filled rectangles matter for the label checks.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override { texts.push_back({p, item.text(), item.font()}); }
    void drawRects(const QRectF *r, int count) override { rects.insert(rects.end(), r, r + count); }
    // Integer rectangles go into the same list as floating ones, so callers see one bar list
    // whatever overload was used.
    void drawRects(const QRect *r, int count) override
    {
        for (int k = 0; k < count; ++k)
            rects.push_back(QRectF(r[k]));
    }
    // A user-defined engine type, since it matches none of Qt's built-in engines.
    Type type() const override { return QPaintEngine::User; }
};

// A 50 x 25 mm label at 1200 dots per inch.
class LabelDevice : public QPaintDevice {
public:
    // Device pixels per inch; at this resolution one hundredth of an inch is 12 pixels.
    static constexpr int Dpi = 1200;
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }
    // Converts hundredths of an inch to device pixels: px(10) = 10 * 1200 / 100 = 120.
    double px(double hundredths) const { return hundredths * Dpi / 100.0; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            // Millimetres to pixels with integer division: 50 * 1200 * 10 / 254 = 2362, and the
            // height gives 300000 / 254 = 1181.
            return 50 * Dpi * 10 / 254;
        case PdmHeight:
            return 25 * Dpi * 10 / 254;
        case PdmWidthMM:
            return 50;
        case PdmHeightMM:
            return 25;
        case PdmNumColors:
            return 2;
        case PdmDepth:
            return 1;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return Dpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Reported so QPainter's high-DPI scaling works out to a factor of one on this device.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

// The text that Code 39 bars stand for, start and stop characters included;
// empty when the bars are not Code 39.
QString decodeCode39(std::vector<QRectF> bars)
{
    // Maps nine wide or narrow flags, bars and spaces alternating with '1' for wide, to the
    // character they encode.
    static const std::map<QString, QChar> table = {
        {"000110100", '0'}, {"100100001", '1'}, {"001100001", '2'}, {"101100000", '3'}, {"000110001", '4'},
        {"100110000", '5'}, {"001110000", '6'}, {"000100101", '7'}, {"100100100", '8'}, {"001100100", '9'},
        {"100001001", 'A'}, {"001001001", 'B'}, {"101001000", 'C'}, {"000011001", 'D'}, {"100011000", 'E'},
        {"001011000", 'F'}, {"000001101", 'G'}, {"100001100", 'H'}, {"001001100", 'I'}, {"000011100", 'J'},
        {"100000011", 'K'}, {"001000011", 'L'}, {"101000010", 'M'}, {"000010011", 'N'}, {"100010010", 'O'},
        {"001010010", 'P'}, {"000000111", 'Q'}, {"100000110", 'R'}, {"001000110", 'S'}, {"000010110", 'T'},
        {"110000001", 'U'}, {"011000001", 'V'}, {"111000000", 'W'}, {"010010001", 'X'}, {"110010000", 'Y'},
        {"011010000", 'Z'}, {"010000101", '-'}, {"110000100", '.'}, {"011000100", ' '}, {"010010100", '*'},
    };
    // Bars are sorted left to right, because widths and gaps are measured between neighbours
    // whatever order they were painted in.
    std::sort(bars.begin(), bars.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    // Each Code 39 character has five bars, so any other count cannot be decoded.
    if (bars.empty() || bars.size() % 5 != 0)
        return QString();
    // With n bars there are 2n - 1 widths: each bar plus the space after it, the last bar having
    // none.
    std::vector<double> widths; // bar, space, bar, ... (gaps between characters included)
    for (std::size_t k = 0; k < bars.size(); ++k) {
        if (k > 0)
            widths.push_back(bars[k].left() - bars[k - 1].right());
        widths.push_back(bars[k].width());
    }
    // The smallest width is taken as narrow; nothing is assumed about the module size the label
    // used.
    const double narrow = *std::min_element(widths.begin(), widths.end());
    QString text;
    // Characters are 10 widths apart: nine elements plus the gap before the next one. With 10
    // characters, 50 bars give 99 widths and c runs from 0 to 9, the last character ending at
    // index 98 with no gap.
    for (std::size_t c = 0; c * 10 < widths.size(); ++c) {
        QString pattern;
        for (std::size_t e = 0; e < 9; ++e)
            pattern += widths[c * 10 + e] > 1.5 * narrow ? QLatin1Char('1') : QLatin1Char('0');
        const auto it = table.find(pattern);
        // One unknown pattern makes the whole result empty, which the tests read as "not Code 39".
        if (it == table.end())
            return QString();
        text += it->second;
    }
    return text;
}

struct Drawn {
    QString error;
    std::vector<RecordingEngine::Text> texts;
    std::vector<QRectF> bars;
};

Drawn draw(const LabelInputs &in, LabelDevice &device)
{
    QPainter painter(&device);
    Drawn d;
    // The error is kept and painting is finished before the engine's records are read.
    d.error = pd_PrintPage_50X25(painter, in);
    painter.end();
    // Runs of one line may come in pieces; join them by baseline.
    for (const RecordingEngine::Text &t : device.engine.texts) {
        // Pieces sharing a baseline height are glued in the order they came, so each label line
        // compares as one string.
        if (!d.texts.empty() && qFuzzyCompare(d.texts.back().baseline.y(), t.baseline.y()))
            d.texts.back().text += t.text;
        else
            d.texts.push_back(t);
    }
    d.bars = device.engine.rects;
    return d;
}

// The text's top edge: baseline minus the font's ascent, measured with this device's resolution.
double top(const RecordingEngine::Text &t, const QPaintDevice &device)
{
    return t.baseline.y() - QFontMetricsF(t.font, &device).ascent();
}

// A fixed print date keeps the bottom line the same from run to run.
const QDate Day(2024, 3, 5);
const QString Serial = QStringLiteral("TM000000000000042");

} // namespace

class TestLabel : public QObject {
    Q_OBJECT
private slots:
    void textsPerModel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bottom");

        const QString iccid = QStringLiteral("89400112345678901234");
        // Columns: model type, SIM field, whether the SIM counts as green, expected title line
        // (empty for none) and the expected bottom line with its exact padding.
        QTest::newRow("valid start ignores the SIM") << 5 << iccid << true << "Tarvo Valid Start"
                                                     << "Ruv Electronics              2024-03-05";
        QTest::newRow("GPRS factory SIM (orange)") << 4 << iccid << false << "Norvane RDU GPRS 2"
                                                   << " No SIM card                  2024-03-05";
        QTest::newRow("GPRS customer SIM") << 4 << iccid << true << "Norvane RDU GPRS 2"
                                           << " SIM: 1234567890123    2024-03-05";
        QTest::newRow("4G customer SIM") << 7 << iccid << true << "Norvane RDU 4G"
                                         << " SIM: 1234567890123    2024-03-05";
        QTest::newRow("4G no lookup") << 7 << QString() << true << "Norvane RDU 4G"
                                      << " No SIM card                  2024-03-05";
        // A model with no title draws only two lines.
        QTest::newRow("other model") << 8 << QString() << false << QString()
                                     << " No SIM card                  2024-03-05";
    }
    void textsPerModel()
    {
        QFETCH(int, type);
        QFETCH(QString, sim);
        QFETCH(bool, green);
        QFETCH(QString, title);
        QFETCH(QString, bottom);

        LabelDevice device;
        // LabelInputs in order: type, serial, SIM field, green flag, date.
        const Drawn d = draw({static_cast<std::uint8_t>(type), Serial, sim, green, Day}, device);
        QVERIFY(d.error.isEmpty());
        QStringList texts;
        for (const auto &t : d.texts)
            texts << t.text;
        QStringList expected;
        if (!title.isEmpty())
            expected << title;
        // The serial line is indented by five spaces, and the bottom line always follows it.
        expected << "     " + Serial << bottom;
        QCOMPARE(texts, expected);
        // The bars encode the serial between the start and stop asterisks.
        QCOMPARE(decodeCode39(d.bars), "*" + Serial + "*");
        // Title lines are drawn in a heavy face; only its family is checked.
        if (!title.isEmpty())
            QCOMPARE(d.texts.front().font.family(), QStringLiteral("Arial Black"));
    }

    // Lines sit at fixed distances below each other; the barcode keeps its
    // place on a label without a title.
    void layout()
    {
        LabelDevice withTitle;
        // Model 4 has a title, model 8 has none; both use the same serial, SIM and date.
        const Drawn a = draw({4, Serial, QString(), false, Day}, withTitle);
        LabelDevice without;
        const Drawn b = draw({8, Serial, QString(), false, Day}, without);
        QCOMPARE(a.texts.size(), std::size_t(3));
        QCOMPARE(b.texts.size(), std::size_t(2));

        // Top, bottom and left edges of the whole symbol, taken over every recorded bar.
        auto barTop = [](const Drawn &d) {
            return std::min_element(d.bars.begin(), d.bars.end(), [](auto &x, auto &y) { return x.top() < y.top(); })->top();
        };
        auto barBottom = [](const Drawn &d) {
            return std::max_element(d.bars.begin(), d.bars.end(), [](auto &x, auto &y) {
                       return x.bottom() < y.bottom();
                   })->bottom();
        };
        auto barLeft = [](const Drawn &d) {
            return std::min_element(d.bars.begin(), d.bars.end(), [](auto &x, auto &y) { return x.left() < y.left(); })->left();
        };
        QCOMPARE(barTop(a), barTop(b));
        // The serial line sits at the same height with or without a title.
        QCOMPARE(a.texts[1].baseline.y(), b.texts[0].baseline.y());

        // Two pixels at 1200 dpi is about 0.04 mm, room for rounding in font metrics.
        const double tolerance = 2; // pixels at 1200 dpi
        const auto &title = a.texts[0];
        const auto &serial = a.texts[1];
        const auto &bottom = a.texts[2];
        // The title's top sits 0.1 inch (120 pixels) below the label's top edge.
        QVERIFY(qAbs(top(title, withTitle) - withTitle.px(10)) < tolerance);
        const double titleSpacing = QFontMetricsF(title.font, &withTitle).lineSpacing();
        // The bars start one title line spacing plus 0.05 inch below the title's top.
        QVERIFY(qAbs(barTop(a) - (withTitle.px(10) + titleSpacing + withTitle.px(5))) < tolerance);
        // The serial's top is 0.02 inch (24 pixels) under the lowest bar.
        QVERIFY(qAbs(top(serial, withTitle) - (barBottom(a) + withTitle.px(2))) < tolerance);
        const double serialSpacing = QFontMetricsF(serial.font, &withTitle).lineSpacing();
        // The bottom line starts one serial line spacing plus 0.05 inch below the serial's top.
        QVERIFY(qAbs(top(bottom, withTitle) - (top(serial, withTitle) + serialSpacing + withTitle.px(5))) < tolerance);
        for (const auto &t : a.texts)
            QVERIFY(qAbs(t.baseline.x() - withTitle.px(5)) < tolerance);
        // Texts and symbol share a left margin of 0.05 inch, 60 pixels.
        QVERIFY(qAbs(barLeft(a) - withTitle.px(5)) < tolerance);
        // The symbol fits on the label.
        for (const QRectF &bar : a.bars)
            QVERIFY(bar.right() <= withTitle.width());
        // Point sizes are fixed, independent of the device resolution.
        QCOMPARE(bottom.font.pointSizeF(), 8.0);
        QCOMPARE(serial.font.pointSizeF(), 10.0);
    }

    // A character Code 39 has no symbol for shows as text, as a missing
    // barcode font would.
    void unencodableSerial()
    {
        LabelDevice device;
        // '#' has no Code 39 pattern, so no bars are drawn at all.
        const Drawn d = draw({4, QStringLiteral("TM#1"), QString(), false, Day}, device);
        QVERIFY(d.error.isEmpty());
        QVERIFY(d.bars.empty());
        // The second line carries the serial with its asterisks, as text in place of the barcode.
        QCOMPARE(d.texts.at(1).text, QStringLiteral("*TM#1*"));
    }

    // The SIM number is the ICCID's 7th to 19th character: a light-green
    // field shorter than that gives no label at all.
    void shortLightGreenSim()
    {
        LabelDevice device;
        // Twelve characters is shorter than the 19 needed, so an error comes back before anything
        // is painted.
        const Drawn d = draw({4, Serial, QStringLiteral("894001123456"), true, Day}, device);
        QVERIFY(!d.error.isEmpty());
        QVERIFY(d.texts.empty() && d.bars.empty());

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        // printLabel stops on the same error before creating the file, so no empty PDF is left
        // behind.
        QVERIFY(!printLabel({4, Serial, QStringLiteral("894001123456"), true, Day}, pdf).isEmpty());
        QVERIFY(!QFile::exists(pdf));
    }

    void pdfFile()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        QCOMPARE(printLabel({5, Serial, QString(), false, Day}, pdf), QString());
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A PDF starts with this five-byte header.
        QVERIFY(f.read(5) == "%PDF-");

        // The folder does not exist, so the file cannot be opened; the error must name the path.
        const QString unwritable = dir.filePath(QStringLiteral("missing/label.pdf"));
        const QString error = printLabel({5, Serial, QString(), false, Day}, unwritable);
        QVERIFY(error.contains(unwritable));
    }
};

QTEST_MAIN(TestLabel)
#include "tst_label.moc"
