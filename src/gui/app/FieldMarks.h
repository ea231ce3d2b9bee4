#pragma once

#include "app/FieldControls.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <utility>
#include <vector>

class QLineEdit;
class QTabWidget;
class QWidget;

namespace ct {

class TerminalContext;

// What the window marks on its fields, from the configuration model:
// - a text that cannot be written as it is (TerminalModel::refusal()) is
//   outlined in the palette's error colour, with the reason in its tooltip,
//   as it is typed; a text as the terminal sent it never is;
// - a field a loaded configuration changed and nothing has written or read
//   since (TerminalModel::unwritten) carries a dot in the palette's
//   highlight colour, and so does the caption of its page.
class FieldMarks : public QObject {
    Q_OBJECT
public:
    FieldMarks(TerminalContext &ctx, QTabWidget &strip);
    ~FieldMarks() override;

    // Shows the model's state on every field and page caption.
    void refresh();

    // What is shown now, for tests: the outline's reason (empty when none),
    // whether the loaded dot is on, and whether a page's caption carries it.
    QString refusalShown(const QWidget *control) const;
    bool dotShown(const FieldDef &field) const;
    bool pageMarked(const QWidget *page) const;

    // The tooltip of a field that waits to be written.
    static const QString WaitingText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check(QLineEdit *edit, const FieldDef &field);
    void placeDot(QWidget *control);

    TerminalContext &ctx_;
    QTabWidget &strip_;
    std::vector<FieldControl> controls_;
    std::map<const QWidget *, QString> refused_;
    // The dot of each control that shows one.
    std::map<QWidget *, QPointer<QWidget>> dots_;
};

} // namespace ct
