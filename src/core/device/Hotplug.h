#pragma once

#include <QByteArray>
#include <QObject>

namespace ct {

// Tells the window that devices or mounted volumes changed. The Linux
// implementation listens to libudev and the mount table; the simulated
// terminal raises the same signals when it is plugged or unplugged.
class HotplugMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void devicesChanged();
    void volumesChanged();
    // One HID interface node left or arrived; sent before the
    // devicesChanged() of the same event.
    void interfaceRemoved(const QByteArray &path);
    void interfaceAdded(const QByteArray &path);
};

} // namespace ct
