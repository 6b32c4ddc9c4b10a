#pragma once

#include <QMainWindow>

namespace Main {

// The editor's top-level window until the docking window system takes its
// place: closing it asks to save a changed project first.
class MainWindow : public QMainWindow {
public:
    MainWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace Main
