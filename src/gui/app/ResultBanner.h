#pragma once

#include "terminal/TerminalContext.h"

#include <QFrame>

#include <functional>

class QAccessibleEvent;
class QLabel;
class QShortcut;
class QToolButton;

namespace ct {

// Between the pages and the status area: the verdict of the last long
// operation, in bold, in the palette's colours for success, warning or
// failure with an icon to match, and for a failure the user guide's first
// words on what to do next. It follows the context's verdict: shown when
// one comes, gone when the next operation starts or the operator closes it
// (its close button, or Esc anywhere in the window). Screen readers are
// told of each verdict as an alert.
class ResultBanner : public QFrame {
    Q_OBJECT
public:
    ResultBanner(TerminalContext &ctx, QWidget *window);

    QLabel *icon;
    QLabel *verdictLabel;
    QLabel *adviceLabel;
    QToolButton *closeButton;

    // The verdict line shown, without the count of further problems.
    QString line() const { return line_; }

    // Tells the screen reader (QAccessible::updateAccessibility, which does
    // nothing while none listens); tests listen instead.
    std::function<void(QAccessibleEvent &)> announce;

signals:
    // A verdict is in view: its line.
    void shown(const QString &line);

protected:
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void applyColours();

    TerminalContext &ctx_;
    QShortcut *escape_;
    QString line_;
    Verdict::Kind kind_ = Verdict::Kind::Success;
    bool applying_ = false;
};

} // namespace ct
