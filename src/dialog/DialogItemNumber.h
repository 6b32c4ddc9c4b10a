#pragma once

#include "dialog/DialogItem.h"

class QLineEdit;

namespace Dialog {

// A whole number between minimum and maximum.
class DialogItemInteger : public DialogItem {
public:
    DialogItemInteger(int value, int minimum, int maximum) : value(value), minimum(minimum), maximum(maximum) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    QLineEdit* edit() const;

    int value;
    int minimum;
    int maximum;
};

// A finite decimal number between minimum and maximum.
class DialogItemNumber : public DialogItem {
public:
    DialogItemNumber(double value, double minimum, double maximum) : value(value), minimum(minimum), maximum(maximum)
    {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    QLineEdit* edit() const;

    // "%f" without trailing zeros and point.
    static std::wstring formatDecimal(double value);

    double value;
    double minimum;
    double maximum;
};

// A width and a height side by side, each between minimum and maximum.
class DialogItemImageSize : public DialogItem {
public:
    static constexpr int fieldGap = 4;

    DialogItemImageSize(int width, int height, int minimum, int maximum)
        : width(width), height(height), minimum(minimum), maximum(maximum)
    {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;

    int width;
    int height;
    int minimum;
    int maximum;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
};

} // namespace Dialog
