#pragma once

// PrecompiledTest.h with the widgets and Qt Test headers of the window-side
// test programs.
#include "support/PrecompiledTest.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
