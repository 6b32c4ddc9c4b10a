#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <string>

class QInputMethodEvent;
class QPainter;
class QPalette;

namespace Window {

// The text the input method is composing in one window, shown where the
// focused editor put the composition window (at its caret, inside its area)
// in the font the editor gave, until the input method commits or drops it.
// Main thread only.
class CompositionText {
public:
    // Where the composition goes: the caret cell and the editor's area, in
    // client coordinates.
    void setWindow(const QRect& caret, const QRect& area);
    // The editor's font: its family and its height in pixels. True when it
    // changed.
    bool setFont(const std::wstring& family, int pixelHeight);
    // Takes the composition of the event; true when what is shown changed.
    bool update(const QInputMethodEvent& event);
    // Drops the composition; true when one was shown.
    bool clear();

    void paint(QPainter& painter, const QPalette& palette) const;

    const QRect& caret() const { return caret_; }
    const QRect& area() const { return area_; }
    const QFont& font() const { return font_; }
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

private:
    QRect caret_;
    QRect area_;
    QFont font_;
    QString text_;
    // The input method's cursor inside the text, -1 when hidden.
    int cursor_ = -1;
};

} // namespace Window
