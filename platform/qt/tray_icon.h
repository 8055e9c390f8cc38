// One icon in the desktop's notification area, on Qt's public interfaces and
// X11's. Where the session has a status notifier (a watcher on the session
// bus with a panel that shows items) the icon goes there; else, on X11, the icon is a
// small window of ours that the system tray embeds. Where there is neither,
// the icon keeps its picture and tip but shows nowhere.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

namespace znqt {

class TrayIcon {
public:
    // onTap: the desktop's click on the icon (a left button press on it).
    explicit TrayIcon(std::function<void()> onTap);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The icon shows while it has a picture.
    void SetPicture(const QIcon& picture);
    void SetToolTip(const QString& tip);
    const QIcon& Picture() const;
    const QString& ToolTip() const;
    // Whether a notification area shows the icon.
    bool IsVisible() const;
    // As the desktop's click on the icon.
    void Tap();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace znqt
