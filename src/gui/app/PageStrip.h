#pragma once

#include <QFont>
#include <QStringList>
#include <QTabWidget>

namespace ct {

// The page strip. When the captions do not fit in one row it moves to the
// left side, so that no caption hides behind scroll arrows. A page chosen
// with its Alt key takes the keyboard to its first control.
class PageStrip : public QTabWidget {
public:
    explicit PageStrip(QWidget *parent);

    // The length of the captions in one row at the top.
    int rowLength() const;
    // The first control of a page that takes the keyboard (in the order
    // Tab goes), or nullptr.
    static QWidget *firstControl(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    int frameWidth() const;

    mutable QStringList measuredCaptions_;
    mutable QFont measuredFont_;
    mutable int measuredLength_ = 0;
};

} // namespace ct
