#include "window/SystemTextLanguage.h"

#include "translate/TranslateService.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace Window {

namespace {

// The translator installed now; main thread only.
std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void applySystemTextLanguage()
{
    clearSystemTextLanguage();
    if (Translate::isActive() || !QCoreApplication::instance())
        return;
    // The program's own texts are Japanese: Qt's texts come from its
    // Japanese catalogue, where the system keeps Qt's translations.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    installed() = std::move(translator);
}

void clearSystemTextLanguage()
{
    if (!installed())
        return;
    QCoreApplication::removeTranslator(installed().get());
    installed().reset();
}

} // namespace Window
