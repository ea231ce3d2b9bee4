#pragma once

#include <QListWidget>

class QCheckBox;

namespace ct {

// The status list keeps its newest line in view when it gets shorter (the
// progress bar appears under it) as well as when a line is added.
class StatusList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// Keeps a check box whose caption runs over two lines level with the first
// line rather than between the two.
void keepBoxOnFirstLine(QCheckBox *box);

} // namespace ct
