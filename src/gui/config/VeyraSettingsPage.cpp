/*
 * Builds the display terminal's settings page: a password row with a reveal toggle, three user and
 * three server phone fields, P1 and P2 parameters, and P3 with a measurement number. Each Read and
 * Write button calls a matching model request. show copies one Block of ctx.model.config.display
 * into its controls, and commit copies one Block of controls back, so a block's controls and model
 * fields change together while the rest are left alone.
 */
#include "config/VeyraSettingsPage.h"

#include "config/GprsSettingsPage.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ct {

VeyraSettingsPage::VeyraSettingsPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("VeyraSettingstabPage"));

    // The password group has no caption; its Password label names the row.
    groupBox2 = ui::groupBox(this, "groupBox2", QString());
    VeyraPasswordtextBox = ui::lineEdit(groupBox2, "VeyraPasswordtextBox", 16);
    ReadPasswordbutton = ui::button(groupBox2, "ReadPasswordbutton", QStringLiteral("&Read Password"));
    WritePasswordbutton = ui::button(groupBox2, "WritePasswordbutton", QStringLiteral("&Write Password"));
    // The reveal toggle helper comes from the GPRS page header, and the button it returns is kept
    // in the member.
    VeyraPasswordRevealbutton = addRevealToggle(VeyraPasswordtextBox);
    auto *pwRow = new QHBoxLayout(groupBox2);
    pwRow->addWidget(ui::label(groupBox2, QStringLiteral("Password:"), VeyraPasswordtextBox));
    pwRow->addWidget(VeyraPasswordtextBox, 1);
    pwRow->addWidget(ReadPasswordbutton);
    pwRow->addWidget(WritePasswordbutton);

    // Builds one phone group: three fields in rows 0-2, each labelled with the prefix plus its
    // number, then a Read/Write row spanning both columns in row 3. The created widgets are handed
    // back through fields, read and write, which must point at room for three fields and two
    // buttons.
    auto phoneGroup = [this](const char *name, const QString &caption, const char *prefix, QLineEdit **fields,
                             const char *const names[3], QPushButton **read, const char *readName, QPushButton **write,
                             const char *writeName) {
        QGroupBox *g = ui::groupBox(this, name, caption);
        auto *grid = new QGridLayout(g);
        for (int k = 0; k < 3; ++k) {
            fields[k] = ui::lineEdit(g, names[k], 16);
            // For k = 0 with prefix "User", the label text is "User1:".
            grid->addWidget(ui::label(g, QStringLiteral("%1%2:").arg(QLatin1String(prefix)).arg(k + 1), fields[k]), k, 0);
            grid->addWidget(fields[k], k, 1);
        }
        *read = ui::button(g, readName, QStringLiteral("Read"));
        *write = ui::button(g, writeName, QStringLiteral("Write"));
        auto *row = new QHBoxLayout;
        row->addWidget(*read);
        row->addWidget(*write);
        grid->addLayout(row, 3, 0, 1, 2);
        return g;
    };
    // The lambda fills this local array, and its three pointers are then copied into the named
    // members.
    QLineEdit *users[3];
    static const char *const userNames[3] = {"User1textBox", "User2textBox", "User3textBox"};
    groupBox8 = phoneGroup("groupBox8", QStringLiteral("User Settings"), "User", users, userNames, &ReadUserbutton,
                           "ReadUserbutton", &WriteUserbutton, "WriteUserbutton");
    User1textBox = users[0];
    User2textBox = users[1];
    User3textBox = users[2];
    QLineEdit *servers[3];
    static const char *const serverNames[3] = {"Server1textBox", "Server2textBox", "Server3textBox"};
    groupBox9 = phoneGroup("groupBox9", QStringLiteral("Server Settings"), "Server", servers, serverNames,
                           &ReadServerbutton, "ReadServerbutton", &WriteServerbutton, "WriteServerbutton");
    Server1textBox = servers[0];
    Server2textBox = servers[1];
    Server3textBox = servers[2];

    Parameters = ui::groupBox(this, "Parameters", QStringLiteral("Display Parameters"));
    P1numericUpDown = ui::spinBox(Parameters, "P1numericUpDown", 0, 255, 0);
    P2numericUpDown = ui::spinBox(Parameters, "P2numericUpDown", 0, 255, 0);
    ReadParametersbutton = ui::button(Parameters, "ReadParametersbutton", QStringLiteral("Read"));
    WriteParametersbutton = ui::button(Parameters, "WriteParametersbutton", QStringLiteral("Write"));
    auto *pGrid = new QGridLayout(Parameters);
    pGrid->addWidget(ui::label(Parameters, QStringLiteral("P1:"), P1numericUpDown), 0, 0);
    pGrid->addWidget(P1numericUpDown, 0, 1);
    // Read sits on the P1 row and Write on the P2 row, while commit(Block::Parameters) stores both
    // values together.
    pGrid->addWidget(ReadParametersbutton, 0, 2);
    pGrid->addWidget(ui::label(Parameters, QStringLiteral("P2:"), P2numericUpDown), 1, 0);
    pGrid->addWidget(P2numericUpDown, 1, 1);
    pGrid->addWidget(WriteParametersbutton, 1, 2);

    groupBox10 = ui::groupBox(this, "groupBox10", QStringLiteral("Send Measurements"));
    P3numericUpDown = ui::spinBox(groupBox10, "P3numericUpDown", 0, 255, 0);
    MeasurementtextBox = ui::lineEdit(groupBox10, "MeasurementtextBox", 16);
    ReadMeasurementbutton = ui::button(groupBox10, "ReadMeasurementbutton", QStringLiteral("Read"));
    WriteMeasurementbutton = ui::button(groupBox10, "WriteMeasurementbutton", QStringLiteral("Write"));
    auto *mGrid = new QGridLayout(groupBox10);
    mGrid->addWidget(ui::label(groupBox10, QStringLiteral("P3:"), P3numericUpDown), 0, 0);
    mGrid->addWidget(P3numericUpDown, 0, 1);
    mGrid->addWidget(ReadMeasurementbutton, 0, 2);
    mGrid->addWidget(ui::label(groupBox10, QStringLiteral("Number:"), MeasurementtextBox), 1, 0);
    mGrid->addWidget(MeasurementtextBox, 1, 1);
    mGrid->addWidget(WriteMeasurementbutton, 1, 2);

    // The page content goes into the scrolling page, the user and server groups sit side by side,
    // and the stretch keeps the groups at the top.
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(groupBox2);
    auto *phones = new QHBoxLayout;
    phones->addWidget(groupBox8);
    phones->addWidget(groupBox9);
    layout->addLayout(phones);
    layout->addWidget(Parameters);
    layout->addWidget(groupBox10);
    layout->addStretch();

    // Every button is wired through ctx.onClick to its handler below.
    ctx.onClick(ReadPasswordbutton, [this] { ReadPasswordbutton_Click(); });
    ctx.onClick(WritePasswordbutton, [this] { WritePasswordbutton_Click(); });
    ctx.onClick(ReadUserbutton, [this] { ReadUserbutton_Click(); });
    ctx.onClick(WriteUserbutton, [this] { WriteUserbutton_Click(); });
    ctx.onClick(ReadServerbutton, [this] { ReadServerbutton_Click(); });
    ctx.onClick(WriteServerbutton, [this] { WriteServerbutton_Click(); });
    ctx.onClick(ReadParametersbutton, [this] { ReadParametersbutton_Click(); });
    ctx.onClick(WriteParametersbutton, [this] { WriteParametersbutton_Click(); });
    ctx.onClick(ReadMeasurementbutton, [this] { ReadMeasurementbutton_Click(); });
    ctx.onClick(WriteMeasurementbutton, [this] { WriteMeasurementbutton_Click(); });
}

// Each handler only issues the model request; none reads or writes the controls itself.
void VeyraSettingsPage::ReadPasswordbutton_Click() { ctx.model.readPassword(); }
void VeyraSettingsPage::WritePasswordbutton_Click() { ctx.model.writePassword(); }
void VeyraSettingsPage::ReadUserbutton_Click() { ctx.model.readUserPhones(); }
void VeyraSettingsPage::WriteUserbutton_Click() { ctx.model.writeUserPhones(); }
void VeyraSettingsPage::ReadServerbutton_Click() { ctx.model.readServerPhones(); }
void VeyraSettingsPage::WriteServerbutton_Click() { ctx.model.writeServerPhones(); }
void VeyraSettingsPage::ReadParametersbutton_Click() { ctx.model.readParameters(); }
void VeyraSettingsPage::WriteParametersbutton_Click() { ctx.model.writeParameters(); }
void VeyraSettingsPage::ReadMeasurementbutton_Click() { ctx.model.readMeasurement(); }
void VeyraSettingsPage::WriteMeasurementbutton_Click() { ctx.model.writeMeasurement(); }

void VeyraSettingsPage::show(Block block)
{
    const DisplayConfig &d = ctx.model.config.display;
    // Reads land one Block at a time, so P1, P2 and P3 are shown separately; any other Block
    // leaves the controls untouched.
    switch (block) {
    case Block::Password:
        // The model text replaces whatever was typed in the field.
        VeyraPasswordtextBox->setText(d.password);
        break;
    case Block::UserPhones:
        User1textBox->setText(d.userPhones[0]);
        User2textBox->setText(d.userPhones[1]);
        User3textBox->setText(d.userPhones[2]);
        break;
    case Block::ServerPhones:
        Server1textBox->setText(d.serverPhones[0]);
        Server2textBox->setText(d.serverPhones[1]);
        Server3textBox->setText(d.serverPhones[2]);
        break;
    case Block::P1:
        // The model value is cast to int, and QSpinBox clamps it to the box's range.
        P1numericUpDown->setValue(static_cast<int>(d.p1));
        break;
    case Block::P2:
        P2numericUpDown->setValue(static_cast<int>(d.p2));
        break;
    case Block::P3:
        P3numericUpDown->setValue(static_cast<int>(d.p3));
        break;
    case Block::MeasurementPhone:
        MeasurementtextBox->setText(d.measurementPhone);
        break;
    default:
        break;
    }
}

void VeyraSettingsPage::commit(Block block)
{
    DisplayConfig &d = ctx.model.config.display;
    // Write blocks group the fields differently from read blocks: Parameters stores P1 and P2
    // together, and Measurement stores P3 with the measurement number.
    switch (block) {
    case Block::Password:
        d.password = VeyraPasswordtextBox->text();
        break;
    case Block::UserPhones:
        // The three fields replace all three user phones at once, in field order.
        d.userPhones = {User1textBox->text(), User2textBox->text(), User3textBox->text()};
        break;
    case Block::ServerPhones:
        d.serverPhones = {Server1textBox->text(), Server2textBox->text(), Server3textBox->text()};
        break;
    case Block::Parameters:
        d.p1 = static_cast<std::uint32_t>(P1numericUpDown->value());
        d.p2 = static_cast<std::uint32_t>(P2numericUpDown->value());
        break;
    case Block::Measurement:
        d.p3 = static_cast<std::uint32_t>(P3numericUpDown->value());
        d.measurementPhone = MeasurementtextBox->text();
        break;
    default:
        // Blocks without controls here change nothing in the model.
        break;
    }
}

} // namespace ct
