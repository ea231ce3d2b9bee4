/*
 * Tests the Valid Start and Debug configuration pages and the Valid Start records, run against a
 * simulated terminal. The record tests encode and decode reports directly and compare their bytes.
 * The page tests each build a SimFixture for one terminal type and firmware version, call
 * f.window() before using f.ctx.pages, and set the simulated terminal's settingsState. They then
 * click a Read or Write button and check the last status line, the widgets, and the requests the
 * terminal received. Setting faults.echo or faults.length makes the terminal send a reply that
 * yields the page's error line. A last test checks the range and stepping of the 32-bit number
 * field.
 */
#include "SimFixture.h"

#include "config/DebugPage.h"
#include "config/UInt32SpinBox.h"
#include "config/ValidStartPage.h"
#include "protocol/Commands.h"
#include "protocol/ValidStartRecord.h"
#include "protocol/Version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace ct;

namespace {
// The items of a combo box in order, so a whole list can be compared in one step.
QStringList items(const QComboBox *list)
{
    QStringList v;
    for (int k = 0; k < list->count(); ++k)
        v << list->itemText(k);
    return v;
}

// Lowercase hex of count bytes from index from. Example: the bytes 0x01, 0x05 give "0105".
QString hex(const Report &r, std::size_t from, std::size_t count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(&r[from]), qsizetype(count)).toHex());
}

// Indices of the checked items of a list, in increasing order.
QList<int> checkedItems(const QListWidget *list)
{
    QList<int> v;
    for (int k = 0; k < list->count(); ++k)
        if (list->item(k)->checkState() == Qt::Checked)
            v << k;
    return v;
}
} // namespace

class TestValidStart : public QObject {
    Q_OBJECT
private slots:
    // Qt's test mode points QStandardPaths at test locations, so anything the pages store does not
    // reach the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void layoutsPartFromByte6()
    {
        // The length byte 18 is the sum of the field sizes 2+1+1+1+1+4+4+4. Multi-byte fields are
        // high byte first, so 500 becomes 000001f4.
        Report reply{};
        encodeValidStartReply(reply, {0x0105, 2, 5, 9, 11, 500, 30, 0xFFFFFFFE});
        QCOMPARE(reply[2], 18);
        QCOMPARE(hex(reply, 3, 18), QStringLiteral("0105" "02" "05" "09" "0b" "000001f4" "0000001e" "fffffffe"));
        QCOMPARE(decodeValidStartReply(reply), (ValidStartReply{0x0105, 2, 5, 9, 11, 500, 30, 0xFFFFFFFE}));

        Report req{};
        // The write request has 16 bytes, 2+1+1+4+4+4. It lacks the reply's third and fourth
        // values, 5 and 11.
        encodeWriteValidStart(req, {0x0105, 2, 9, 500, 30, 0xFFFFFFFE});
        QCOMPARE(req[2], 16);
        QCOMPARE(hex(req, 3, 16), QStringLiteral("0105" "02" "09" "000001f4" "0000001e" "fffffffe"));
        QCOMPARE(decodeWriteValidStart(req), (ValidStartRequest{0x0105, 2, 9, 500, 30, 0xFFFFFFFE}));

        // The switches replace bits 0-3 only.
        QCOMPARE(applyValidStartSwitches(0xFFF0, {true, false, true, false}), std::uint16_t(0xFFF5));
        QCOMPARE(applyValidStartSwitches(0x0105, {}), std::uint16_t(0x0100));
    }

    void flagsReadAndWrittenBack()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        // In 0x0105, bits 0 and 2 are set, and the expected checkboxes follow bits 0 to 3 in the
        // order they are checked below.
        f.terminal.settingsState.validStartFlags = 0x0105;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Read."));
        QCOMPARE(v.StartSettings, std::uint16_t(0x0105));
        QVERIFY(v.ValidStartEnablecheckBox->isChecked());
        QVERIFY(!v.SoundAlertEnablecheckBox->isChecked());
        QVERIFY(v.LightAlertcheckBox->isChecked());
        QVERIFY(!v.EnableRelayBeforeStartInputcheckBox->isChecked());

        v.WriteValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Written."));
        const Report &sent = f.terminal.requests.back();
        QCOMPARE(sent[1], CmdWriteValidStart);
        // The flags word is sent high byte first, at bytes 3 and 4 of the request.
        QCOMPARE(sent[3], 0x01);
        QCOMPARE(sent[4], 0x05);

        // Not acknowledged: the record still holds the word sent.
        v.EnableRelayBeforeStartInputcheckBox->setChecked(true);
        f.terminal.faults.echo = CmdReadValidStart;
        v.WriteValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Write error."));
        // The relay checkbox adds bit 3: 0x0105 | 0x0008 = 0x010D.
        QCOMPARE(v.StartSettings, std::uint16_t(0x010D));
    }

    void readShowsNumbersAndFunctions()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        SimSettingsState &st = f.terminal.settingsState;
        st.xout = 3;
        st.xin = 10;
        // A value just under 2^32 shows that the full unsigned 32-bit range comes through.
        st.refreshRate = 4294967290u;
        st.soundPeriod = 0;
        st.lightPeriod = 7;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Read."));
        // The XOUT code 3 and the XIN code 10 are shown as the texts at those indices of the
        // lists.
        QCOMPARE(v.XOUTcomboBox->currentText(), QStringLiteral("Connected"));
        QCOMPARE(v.XINcomboBox->currentText(), QStringLiteral("Not Start Output"));
        QCOMPARE(v.RefreshRatenumericUpDown->value(), 4294967290u);
        QCOMPARE(v.SoundAlertnumericUpDown->value(), 0u);
        QCOMPARE(v.LightAlertnumericUpDown->value(), 7u);

        // Written back as shown.
        st = SimSettingsState{};
        v.WriteValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Written."));
        QCOMPARE(st.xout, 3);
        QCOMPARE(st.xin, 10);
        QCOMPARE(st.refreshRate, 4294967290u);
        QCOMPARE(st.lightPeriod, 7u);
    }

    void trimmingDoesNotComeBack()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        SimSettingsState &st = f.terminal.settingsState;
        // Counts below the list lengths trim the lists to their first items.
        st.xoutCount = 4;
        st.xinCount = 3;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(items(v.XOUTcomboBox),
                 (QStringList{"Not Used", "Driver Card Inserted", "Driver Card Removed", "Connected"}));
        QCOMPARE(items(v.XINcomboBox), (QStringList{"Not Used", "Xout", "Not Xout"}));
        // Larger counts on a second read do not bring removed items back.
        st.xoutCount = 6;
        st.xinCount = 11;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(v.XOUTcomboBox->count(), 4);
        QCOMPARE(v.XINcomboBox->count(), 3);
    }

    void selectionComesBeforeTrim()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        SimSettingsState &st = f.terminal.settingsState;
        // Selects "Not Xout" beforehand. The XIN code 11 in the reply is then past the list, and
        // this earlier selection is what the test expects to stay.
        v.XINcomboBox->setCurrentIndex(2);
        // XOUT 5 is selected, then trimmed away: no selection is left.
        // XIN 11 is past the list: the selection stays, and XIN is trimmed.
        st.xout = 5;
        st.xoutCount = 4;
        st.xin = 11;
        st.xinCount = 5;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Read."));
        QCOMPARE(v.XOUTcomboBox->currentIndex(), -1);
        QCOMPARE(v.XINcomboBox->currentText(), QStringLiteral("Not Xout"));
        QCOMPARE(v.XINcomboBox->count(), 5);
    }

    void writeNeedsAFunctionOfTheList_data()
    {
        QTest::addColumn<QString>("xout"); // "<none>" for no selection
        QTest::addColumn<QString>("xin");
        QTest::addColumn<QString>("line");   // empty: written
        QTest::addColumn<int>("xinIndex");
        QTest::newRow("no XOUT") << "<none>" << "Xout" << "Valid Start not written: no XOUT function selected." << 0;
        QTest::newRow("typed XIN of no item")
            << "Connected" << "Xout!" << "Valid Start not written: no XIN function selected." << 0;
        // The typed text "Not Alarm" names item 4 of the XIN list, so the write goes ahead with
        // that index and not the stale index 0.
        QTest::newRow("typed XIN of an item") << "Connected" << "Not Alarm" << "" << 4;
    }

    void writeNeedsAFunctionOfTheList()
    {
        QFETCH(QString, xout);
        QFETCH(QString, xin);
        QFETCH(QString, line);
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        v.XOUTcomboBox->setCurrentIndex(v.XOUTcomboBox->findText(xout));
        v.XINcomboBox->setCurrentIndex(0);
        v.XINcomboBox->setEditText(xin); // typed: the index does not follow
        const std::size_t sent = f.terminal.requests.size();
        v.WriteValidStartSettingsbutton->click();
        if (!line.isEmpty()) {
            QCOMPARE(f.status().last(), line);
            // A refused write sends no request at all.
            QCOMPARE(f.terminal.requests.size(), sent);
            return;
        }
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Written."));
        // Byte 5 is the XOUT index, 3 for "Connected", and byte 6 is the XIN index.
        QCOMPARE(f.terminal.requests.back()[5], 3);
        QTEST(int(f.terminal.requests.back()[6]), "xinIndex");
    }

    void refreshRateBelowTenStopsTheRead()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        SimSettingsState &st = f.terminal.settingsState;
        // The fields are given values that differ from the terminal's, so the test can see which
        // parts the failed read still changed.
        v.SoundAlertnumericUpDown->setValue(11);
        v.LightAlertnumericUpDown->setValue(12);
        v.RefreshRatenumericUpDown->setValue(500);
        st.validStartFlags = 0x0001;
        st.xinCount = 2;
        st.refreshRate = 5;
        st.soundPeriod = 99;
        st.lightPeriod = 98;
        v.ReadValidStartSettingsbutton->click();
        // A refresh rate of 5, below 10, makes the read fail. Even so, the test expects the flags
        // word and the XIN trim to be applied, while the three number fields keep the values they
        // held before.
        QCOMPARE(f.status().last(), QStringLiteral("CAN NOT read Valid Start."));
        QCOMPARE(v.StartSettings, std::uint16_t(0x0001));
        QVERIFY(!v.SoundAlertEnablecheckBox->isChecked());
        QCOMPARE(v.XINcomboBox->count(), 2);
        QCOMPARE(v.RefreshRatenumericUpDown->value(), 500u);
        QCOMPARE(v.SoundAlertnumericUpDown->value(), 11u);
        QCOMPARE(v.LightAlertnumericUpDown->value(), 12u);
    }

    void readErrorChangesNothing()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        const std::uint16_t flags = v.StartSettings;
        f.terminal.settingsState.validStartFlags = 0;
        f.terminal.settingsState.xoutCount = 1;
        // A reply length of 16, instead of the 18 of a full reply, gives the read error. The flags
        // and the full six-item XOUT list stay as they were, even though the terminal's XOUT count
        // is 1.
        f.terminal.faults.length = 16;
        v.ReadValidStartSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Valid Start Read ERROR. Probably in bootloader mode."));
        QCOMPARE(v.StartSettings, flags);
        QCOMPARE(v.XOUTcomboBox->count(), 6);
    }

    void relayFollowsValidStartFromVersion26_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("25") << 25;
        QTest::newRow("26") << 26;
    }

    void relayFollowsValidStartFromVersion26()
    {
        QFETCH(int, version);
        SimFixture f(TypePelmo, static_cast<std::uint32_t>(version));
        f.window();
        ValidStartPage &v = *f.ctx.pages.validStart;
        v.ValidStartEnablecheckBox->setChecked(false);
        // With Valid Start off, both the relay checkbox and the sound period are disabled.
        QVERIFY(!v.EnableRelayBeforeStartInputcheckBox->isEnabled());
        QVERIFY(!v.SoundAlertnumericUpDown->isEnabled());
        v.ValidStartEnablecheckBox->setChecked(true);
        // Turning Valid Start on enables the relay checkbox only on version 26 and later. The
        // refresh rate is enabled on both versions.
        QCOMPARE(v.EnableRelayBeforeStartInputcheckBox->isEnabled(), version > 25);
        QVERIFY(v.RefreshRatenumericUpDown->isEnabled());
    }

    // --- debug ----------------------------------------------------------

    void debugRead_data()
    {
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("forcedLength"); // 0: as the terminal sends it
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<int>>("checked");
        // 0x0081 sets bits 0 and 7, giving items 0 and 7. 0xFF10 sets bit 4 and bits 8-15, and
        // only item 4 is expected. A forced length of 3 gives the read error and leaves item 1
        // checked.
        QTest::newRow("0x0081") << 0x0081u << 0 << "Debug settings read." << QList<int>{0, 7};
        QTest::newRow("bits without item") << 0xFF10u << 0 << "Debug settings read." << QList<int>{4};
        QTest::newRow("wrong length") << 0x0081u << 3 << "Debug settings Read ERROR." << QList<int>{1};
    }

    void debugRead()
    {
        QFETCH(uint, word);
        QFETCH(int, forcedLength);
        SimFixture f(TypeGPRS, 31);
        f.window();
        DebugPage &d = *f.ctx.pages.debug;
        // Item 1 starts checked, so each row shows whether the read replaces the checks or leaves
        // them alone.
        for (int k = 0; k < d.DebugcheckedListBox->count(); ++k)
            d.DebugcheckedListBox->item(k)->setCheckState(k == 1 ? Qt::Checked : Qt::Unchecked);
        f.terminal.settingsState.debugWord = static_cast<std::uint16_t>(word);
        if (forcedLength)
            f.terminal.faults.length = static_cast<std::uint8_t>(forcedLength);
        d.ReadDebugbutton->click();
        QTEST(f.status().last(), "line");
        QTEST(checkedItems(d.DebugcheckedListBox), "checked");
    }

    void debugWrite()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        DebugPage &d = *f.ctx.pages.debug;
        // Checking only item 4 gives the word 0x0010. It is sent as length 2, high byte first, and
        // the terminal stores it.
        for (int k = 0; k < d.DebugcheckedListBox->count(); ++k)
            d.DebugcheckedListBox->item(k)->setCheckState(k == 4 ? Qt::Checked : Qt::Unchecked);
        d.WriteDebugbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Debug settings written."));
        const Report &sent = f.terminal.requests.back();
        QCOMPARE(sent[1], CmdWriteDebug);
        QCOMPARE(sent[2], 2);
        QCOMPARE(hex(sent, 3, 2), QStringLiteral("0010"));
        QCOMPARE(f.terminal.settingsState.debugWord, std::uint16_t(0x10));

        // A reply echoing the read command instead of the write makes the write fail.
        f.terminal.faults.echo = CmdReadDebug;
        d.WriteDebugbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Debug settings write error."));
    }

    // The number fields hold the whole unsigned 32-bit range; a step starts
    // from what is typed, and a typed value beyond the range is refused.
    void numberFieldRange()
    {
        UInt32SpinBox box;
        box.setRange(10, 0xFFFFFFFFu);
        box.setSingleStep(10);
        box.setValue(100);
        // Ctrl+A selects the text, so the typed 500 replaces 100. Up then steps from the typed
        // 500, not from 100, giving 510.
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&box, QStringLiteral("500"));
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), 510u);
        box.setValue(0xFFFFFFF0u);
        // 0xFFFFFFF0 + 10 steps of 10 would go past the top of the range, so the value stops at
        // 0xFFFFFFFF.
        box.stepBy(10);
        QCOMPARE(box.value(), 0xFFFFFFFFu);
        // 5 is below the minimum of 10, so the value is raised to 10.
        box.setValue(5);
        QCOMPARE(box.value(), 10u);
        // 4294967296 is 2^32, one past the largest value, so the validator refuses it.
        QString text = QStringLiteral("4294967296");
        int pos = 0;
        QCOMPARE(box.validate(text, pos), QValidator::Invalid);
    }
};

// A full application object, since this test creates widgets.
QTEST_MAIN(TestValidStart)
#include "tst_validstart.moc"
