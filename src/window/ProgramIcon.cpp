/*
 * Builds the program's icon from an embedded PNG; if the resource is not found or does not decode,
 * the caller gets a null icon rather than an error.
 */
#include "window/ProgramIcon.h"

#include "platform/imaging/ProgramResource.h"

#include <QImage>
#include <QPixmap>

namespace Window {

namespace {

constexpr int programIconId = 107;

} // namespace

QIcon programIcon()
{
    QIcon icon;
    const Platform::Imaging::ProgramResource* resource = Platform::Imaging::findProgramResource(programIconId, "PNG");
    if (resource) {
        const QImage picture = QImage::fromData(resource->data, static_cast<int>(resource->size), "PNG");
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

} // namespace Window
