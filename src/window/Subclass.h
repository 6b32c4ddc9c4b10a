#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWidget;

namespace Window {

// A procedure placed in front of a widget's own event handling: it sees
// every event of the widget first, and a true result consumes the event.
// Removed when the widget is destroyed or the object goes.
class Subclass : public QObject {
public:
    using Procedure = std::function<bool(Subclass& subclass, QWidget* widget, QEvent* event)>;

    Subclass() = default;
    ~Subclass() override { removeProc(); }

    void registerProc(QWidget* widget, Procedure procedure);
    void removeProc();
    QWidget* widget() const { return widget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    Procedure procedure_;
};

// The main window (the top-level main window shown now), or null.
QWidget* findMainWindow();

} // namespace Window
