/*
 * Shows the verdict of the last long operation as a coloured strip with an icon, the verdict line,
 * advice for anything short of success and a close button. Each verdictChanged signal from the
 * context runs follow, which hides the strip when there is no verdict, or else fills and shows it,
 * announces it to assistive technology and emits shown. Closing, by button or Esc, only calls the
 * context's dismissVerdict. Colours come from the shared state colour table and are worked out
 * again whenever the palette in use changes.
 */
#include "app/ResultBanner.h"

#include "app/StatusGuide.h"
#include "terminal/StateColours.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ct {

namespace {

// Success and Warning have their own colour; Failure and any value outside the switch get the
// failure colour.
StateColour colourOf(Verdict::Kind kind)
{
    switch (kind) {
    case Verdict::Kind::Success:
        return StateColour::VerdictSuccess;
    case Verdict::Kind::Warning:
        return StateColour::VerdictWarning;
    case Verdict::Kind::Failure:
        break;
    }
    return StateColour::VerdictFailure;
}

// The same fallback holds for icons: anything but Success or Warning shows the critical icon.
QStyle::StandardPixmap iconOf(Verdict::Kind kind)
{
    switch (kind) {
    case Verdict::Kind::Success:
        return QStyle::SP_DialogApplyButton;
    case Verdict::Kind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case Verdict::Kind::Failure:
        break;
    }
    return QStyle::SP_MessageBoxCritical;
}

} // namespace

ResultBanner::ResultBanner(TerminalContext &ctx, QWidget *window) : QFrame(window), ctx_(ctx)
{
    setObjectName(QStringLiteral("ResultBanner"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ResultBannerIcon"));
    verdictLabel = new QLabel(this);
    verdictLabel->setObjectName(QStringLiteral("ResultBannerVerdict"));
    verdictLabel->setWordWrap(true);
    verdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps characters in a verdict line from being taken as rich-text markup.
    verdictLabel->setTextFormat(Qt::PlainText);
    QFont bold = verdictLabel->font();
    bold.setBold(true);
    verdictLabel->setFont(bold);
    adviceLabel = new QLabel(this);
    adviceLabel->setObjectName(QStringLiteral("ResultBannerAdvice"));
    adviceLabel->setWordWrap(true);
    adviceLabel->setTextFormat(Qt::PlainText);
    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("ResultBannerClose"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(QStringLiteral("Close (Esc)"));
    closeButton->setAccessibleName(QStringLiteral("Close the result"));

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(verdictLabel);
    texts->addWidget(adviceLabel);
    // The row is set on the frame itself; the text column takes stretch 1 and the width, while
    // icon and close button keep to the top.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 4, 4);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(closeButton, 0, Qt::AlignTop);

    // Esc closes it from anywhere in the window, but only while it is
    // there: otherwise the key is the focused control's.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    // Neither close path hides the banner directly; both leave that to the context.
    connect(escape_, &QShortcut::activated, this, [this] { ctx_.dismissVerdict(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { ctx_.dismissVerdict(); });
    announce = [](QAccessibleEvent &event) { QAccessible::updateAccessibility(&event); };
    connect(&ctx_, &TerminalContext::verdictChanged, this, &ResultBanner::follow);
    // Run once here so the banner matches a verdict that was already set before it was built.
    follow();
}

void ResultBanner::follow()
{
    const std::optional<Verdict> &verdict = ctx_.verdict();
    // Esc is live exactly while a verdict exists, so it is never taken from the focused control
    // otherwise.
    escape_->setEnabled(verdict.has_value());
    if (!verdict) {
        line_.clear();
        adviceLabel->clear();
        setVisible(false);
        return;
    }
    line_ = verdict->line;
    kind_ = verdict->kind;
    QString shownLine = line_;
    // With moreProblems at 2 the label reads the verdict line followed by " (and 2 more in the
    // status list)".
    if (verdict->moreProblems > 0)
        shownLine += QStringLiteral(" (and %1 more in the status list)").arg(verdict->moreProblems);
    verdictLabel->setText(shownLine);
    // What to do next matters only when it did not go as it should.
    const QString advice = kind_ == Verdict::Kind::Success ? QString() : guideAdvice(line_);
    adviceLabel->setText(advice);
    adviceLabel->setVisible(!advice.isEmpty());
    // The icon follows the bold font: a line height of 16 pixels gives a 24 by 24 pixmap.
    const int size = verdictLabel->fontMetrics().height() * 3 / 2;
    icon->setPixmap(style()->standardIcon(iconOf(kind_)).pixmap(size, size));
    applyColours();
    // Screen readers get the shown line and the advice as one name, matching what is on screen.
    setAccessibleName(advice.isEmpty() ? shownLine : shownLine + QLatin1Char(' ') + advice);
    setVisible(true);
    QAccessibleEvent alert(this, QAccessible::Alert);
    announce(alert);
    // shown carries the bare verdict line, without the count of further problems.
    emit shown(line_);
}

void ResultBanner::applyColours()
{
    // The colours are derived from the parent's palette when there is one, so they follow the
    // window rather than the banner's own set palette.
    const ColourPair pair = stateColours(colourOf(kind_), parentWidget() ? parentWidget()->palette() : palette());
    QPalette p;
    p.setColor(QPalette::Window, pair.background);
    p.setColor(QPalette::WindowText, pair.foreground);
    p.setColor(QPalette::Text, pair.foreground);
    p.setColor(QPalette::Button, pair.background);
    p.setColor(QPalette::ButtonText, pair.foreground);
    applying_ = true;
    setPalette(p);
    applying_ = false;
}

void ResultBanner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The palette in use changed: the pair follows it (setting its own
    // palette says so too, hence the guard).
    if (event->type() == QEvent::PaletteChange && !applying_)
        applyColours();
}

} // namespace ct
