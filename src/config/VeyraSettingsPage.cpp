/*
 * Builds a page for the terminal's password, three user and three server phone numbers, two
 * display parameters (P1, P2), and a measurement parameter (P3) with its phone number. Each Read
 * or Write button is registered through ctx.onClick to a handler, and each handler hands the
 * page's fields and a command to shared parameter helpers. Every write that sends text first
 * passes the texts to sendable, which puts any refusal in the status list and stops the handler
 * before anything is sent. Paired values go out one after the other in a fixed order: P1 before
 * P2, and P3 before the measurement number.
 */
#include "config/VeyraSettingsPage.h"

#include "config/GprsSettingsPage.h"
#include "config/NamedParameters.h"
#include "protocol/Commands.h"
#include "terminal/TerminalContext.h"
#include "terminal/TerminalText.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ct {

VeyraSettingsPage::VeyraSettingsPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("VeyraSettingstabPage"));

    groupBox2 = ui::groupBox(this, "groupBox2", QString());
    VeyraPasswordtextBox = ui::lineEdit(groupBox2, "VeyraPasswordtextBox", 16);
    ReadPasswordbutton = ui::button(groupBox2, "ReadPasswordbutton", QStringLiteral("Read Password"));
    WritePasswordbutton = ui::button(groupBox2, "WritePasswordbutton", QStringLiteral("Write Password"));
    VeyraPasswordRevealbutton = addRevealToggle(VeyraPasswordtextBox);
    auto *pwRow = new QHBoxLayout(groupBox2);
    pwRow->addWidget(ui::label(groupBox2, QStringLiteral("Password:"), VeyraPasswordtextBox));
    pwRow->addWidget(VeyraPasswordtextBox, 1);
    pwRow->addWidget(ReadPasswordbutton);
    pwRow->addWidget(WritePasswordbutton);

    // Builds one phone group with three labelled line edits in rows 0 to 2 and its Read and Write
    // buttons side by side in row 3, spanning both columns. The new widgets are passed back
    // through the out-pointers, so `fields` and `names` must each hold three entries.
    auto phoneGroup = [this](const char *name, const QString &caption, const char *prefix, QLineEdit **fields,
                             const char *const names[3], QPushButton **read, const char *readName, QPushButton **write,
                             const char *writeName) {
        QGroupBox *g = ui::groupBox(this, name, caption);
        auto *grid = new QGridLayout(g);
        for (int k = 0; k < 3; ++k) {
            fields[k] = ui::lineEdit(g, names[k], 16);
            // The caption is the prefix followed by the 1-based row number, so prefix "Server" at
            // k = 1 gives "Server2:".
            grid->addWidget(ui::label(g, QStringLiteral("%1%2:").arg(QLatin1String(prefix)).arg(k + 1), fields[k]), k, 0);
            grid->addWidget(fields[k], k, 1);
        }
        *read = ui::button(g, readName, QStringLiteral("Read"));
        *write = ui::button(g, writeName, QStringLiteral("Write"));
        // This row has no parent of its own; adding it to the grid at row 3 places it inside the
        // group.
        auto *row = new QHBoxLayout;
        row->addWidget(*read);
        row->addWidget(*write);
        grid->addLayout(row, 3, 0, 1, 2);
        return g;
    };
    // Temporary slots that carry the lambda's three line edits out into the named members just
    // below.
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

    // Stacks the groups vertically with the user and server groups side by side in one row; the
    // final stretch keeps the groups at the top when the page is taller than they need.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(groupBox2);
    auto *phones = new QHBoxLayout;
    phones->addWidget(groupBox8);
    phones->addWidget(groupBox9);
    layout->addLayout(phones);
    layout->addWidget(Parameters);
    layout->addWidget(groupBox10);
    layout->addStretch();

    // Every button is connected through the terminal context rather than directly, one handler per
    // button.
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

namespace {
// Captions that are passed to the read and write helpers; the captions given to sendable
// ("Password", "User1", "Number" and so on) are separate texts that name the individual fields.
const QString PasswordLabel = QStringLiteral("Password");
const QString UserPhonesLabel = QStringLiteral("User Phone number");
const QString ServerPhonesLabel = QStringLiteral("Server Phone number");
const QString MeasurementPhoneLabel = QStringLiteral("Measurement phone number");

// Converts the spin box's int value to the unsigned 32-bit width that the long-parameter writes
// take.
std::uint32_t valueOf(const QSpinBox *box) { return static_cast<std::uint32_t>(box->value()); }

// Checks the texts a write is about to send, under their fields' captions;
// false, with the refusal in the status list, when one cannot be sent.
bool sendable(TerminalContext &ctx, const std::vector<FieldText> &texts)
{
    // An empty optional means every text can be sent; otherwise its text is the message shown to
    // the user.
    const std::optional<QString> refusal = refusalOf(texts);
    if (refusal)
        ctx.AddStatus(*refusal);
    return !refusal;
}
} // namespace

void VeyraSettingsPage::ReadPasswordbutton_Click()
{
    ReadStringParameter(ctx, CmdReadPassword, VeyraPasswordtextBox, PasswordLabel);
}

void VeyraSettingsPage::WritePasswordbutton_Click()
{
    // If the password is refused, the handler returns and nothing is written to the terminal.
    if (!sendable(ctx, {{QStringLiteral("Password"), VeyraPasswordtextBox->text()}}))
        return;
    WriteStringParameter(ctx, CmdWritePassword, VeyraPasswordtextBox->text(), PasswordLabel);
}

void VeyraSettingsPage::ReadUserbutton_Click()
{
    // The three fields are passed in order, so the first phone number in the read result goes to
    // User1.
    ReadArrayStringParameter(ctx, CmdReadUserPhones, {User1textBox, User2textBox, User3textBox}, UserPhonesLabel);
}

void VeyraSettingsPage::WriteUserbutton_Click()
{
    // All three numbers are checked before any is sent, so one refused field stops the whole list
    // and the terminal never receives a partial update.
    if (!sendable(ctx, {{QStringLiteral("User1"), User1textBox->text()},
                        {QStringLiteral("User2"), User2textBox->text()},
                        {QStringLiteral("User3"), User3textBox->text()}}))
        return;
    WriteArrayStringParameter(ctx, CmdWriteUserPhones, {User1textBox->text(), User2textBox->text(), User3textBox->text()},
                              UserPhonesLabel);
}

void VeyraSettingsPage::ReadServerbutton_Click()
{
    // Same pattern as the user numbers, using the server command and the three server fields in
    // order.
    ReadArrayStringParameter(ctx, CmdReadServerPhones, {Server1textBox, Server2textBox, Server3textBox},
                             ServerPhonesLabel);
}

void VeyraSettingsPage::WriteServerbutton_Click()
{
    // Each server field is checked under its own caption, so the refusal message names the field
    // at fault.
    if (!sendable(ctx, {{QStringLiteral("Server1"), Server1textBox->text()},
                        {QStringLiteral("Server2"), Server2textBox->text()},
                        {QStringLiteral("Server3"), Server3textBox->text()}}))
        return;
    WriteArrayStringParameter(ctx, CmdWriteServerPhones,
                              {Server1textBox->text(), Server2textBox->text(), Server3textBox->text()},
                              ServerPhonesLabel);
}

void VeyraSettingsPage::ReadParametersbutton_Click()
{
    // The two reads run one after the other, and the second one runs whatever the first one
    // returned.
    ReadLongParameter(ctx, CmdReadP1, P1numericUpDown, QStringLiteral("P1"));
    ReadLongParameter(ctx, CmdReadP2, P2numericUpDown, QStringLiteral("P2"));
}

void VeyraSettingsPage::WriteParametersbutton_Click()
{
    // P1 is written before P2, and the second write is not made conditional on the first.
    WriteLongParameter(ctx, CmdWriteP1, valueOf(P1numericUpDown), QStringLiteral("P1"));
    WriteLongParameter(ctx, CmdWriteP2, valueOf(P2numericUpDown), QStringLiteral("P2"));
}

void VeyraSettingsPage::ReadMeasurementbutton_Click()
{
    // Fills P3 first and then the measurement number, the same order in which the write sends
    // them.
    ReadLongParameter(ctx, CmdReadP3, P3numericUpDown, QStringLiteral("P3"));
    ReadStringParameter(ctx, CmdReadMeasurementPhone, MeasurementtextBox, MeasurementPhoneLabel);
}

void VeyraSettingsPage::WriteMeasurementbutton_Click()
{
    // P3 goes out only if the number can follow it.
    if (!sendable(ctx, {{QStringLiteral("Number"), MeasurementtextBox->text()}}))
        return;
    // Runs only after the number has passed sendable, so a refused number keeps P3 from being
    // written as well.
    WriteLongParameter(ctx, CmdWriteP3, valueOf(P3numericUpDown), QStringLiteral("P3"));
    WriteStringParameter(ctx, CmdWriteMeasurementPhone, MeasurementtextBox->text(), MeasurementPhoneLabel);
}

} // namespace ct
