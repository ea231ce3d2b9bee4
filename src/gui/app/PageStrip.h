#pragma once

#include <QFont>
#include <QStringList>
#include <QTabWidget>

namespace ct {

// The page strip. When the captions do not fit in one row it moves to the
// left side, so that no caption hides behind scroll arrows.
class PageStrip : public QTabWidget {
public:
    explicit PageStrip(QWidget *parent);

    // The length of the captions in one row at the top.
    int rowLength() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    int frameWidth() const;

    mutable QStringList measuredCaptions_;
    mutable QFont measuredFont_;
    mutable int measuredLength_ = 0;
};

} // namespace ct
