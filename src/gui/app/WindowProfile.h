#pragma once

#include "app/FieldControls.h"
#include "model/ModelProfiles.h"

#include <QString>

#include <cstdint>
#include <vector>

class QPushButton;
class QTabWidget;
class QWidget;

namespace ct {

class TerminalContext;

// Fits the window to the attached model: its pages and title from the
// model's profile, and the controls the profile and the field table turn
// on, fix or hide; a detach takes it back down. The rules live in the
// core's tables (ModelProfiles.h, ConfigFields.h), this only applies them.
class WindowProfile {
public:
    WindowProfile(TerminalContext &ctx, QWidget &window, QTabWidget &strip);
    // "Write all settings", made after the pages.
    void setWriteAllButton(QPushButton *button) { writeAll_ = button; }

    QWidget *page(PageId id) const;
    // Every page in the order they are made, as the window starts.
    void showAllPages();
    // The strip holds `pages`, in this order.
    void showPages(const std::vector<PageId> &pages);
    void appendPage(PageId id);
    bool showing(PageId id) const;
    void select(PageId id);

    // The attach step's part after the version read: the profile of the
    // model, when it has one (the window stays as it is otherwise).
    void apply(std::uint8_t type, std::uint32_t version);
    // The detach step's part: what a profile changed goes back, the strip
    // to "Connect Device" and the title to "Configuration Tool".
    void reset();

    // Controls the attach step enables and the detach step disables.
    std::vector<QWidget *> commonControls() const;

    static const QString DefaultTitle;

private:
    // Fields whose control a profile sets by the field's availability.
    std::vector<FieldControl> fieldControls() const;
    // The mobile-data group, which follows the model's mobile-data area.
    std::vector<QWidget *> mobileDataControls() const;
    // Trims the lists to what the attached terminal offers.
    void fitListsToTerminal();

    TerminalContext &ctx_;
    QWidget &window_;
    QTabWidget &strip_;
    QPushButton *writeAll_ = nullptr;
};

} // namespace ct
