#include "edit/ProjectFileStamp.h"

#include "system/File.h"
#include "system/Strings.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace Edit {

ProjectFileStamp ProjectFileStamp::take(const std::wstring& path)
{
    ProjectFileStamp stamp;
    stamp.path = path;
    std::string bytes;
    if (path.empty() || !System::File::loadBytes(path, bytes))
        return stamp;
    stamp.exists = true;
    stamp.size = bytes.size();
    std::error_code error;
    const auto time = std::filesystem::last_write_time(std::filesystem::path(System::toUtf8(path)), error);
    if (!error)
        stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    std::copy_n(reinterpret_cast<const uint8_t*>(digest.constData()),
                std::min<size_t>(stamp.hash.size(), static_cast<size_t>(digest.size())), stamp.hash.begin());
    return stamp;
}

} // namespace Edit
