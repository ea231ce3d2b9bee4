#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <functional>

namespace ct::ui {

// Small builders so that every control gets its name, caption and limits
// in one line.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, bool enabled = true);
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, bool checked = false,
                    bool enabled = true);
QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items, bool editable,
                    bool enabled = true);
QSpinBox *spinBox(QWidget *parent, const char *name, int min, int max, int value, bool enabled = true);
// maxLength limits typing only (see the implementation).
QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength = 32767, bool enabled = true);
QGroupBox *groupBox(QWidget *parent, const char *name, const QString &caption);
QLabel *label(QWidget *parent, const QString &caption, QWidget *buddy = nullptr);
// A read-only field that shows a path.
QTextEdit *pathField(QWidget *parent, const char *name);

// Puts a scroll area over the whole of `page` and returns the widget inside
// it, which takes the page's layout: the page stays the widget that the
// page strip shows, and its controls scroll when the window is small.
QWidget *scrollingPage(QWidget *page);
// Object name of the layout that holds a page's scroll area.
inline constexpr const char *PageFrameName = "pageFrame";

} // namespace ct::ui
