#pragma once

// The headers nearly every test source reads, compiled once per test program
// of many sources when PLOMER2_PRECOMPILED_HEADERS is on (CI).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
