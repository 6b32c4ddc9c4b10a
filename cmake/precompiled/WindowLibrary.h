#pragma once

// EngineLibrary.h with the Qt Widgets headers of the window-side libraries.
#include "EngineLibrary.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
